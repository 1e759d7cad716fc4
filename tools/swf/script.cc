// SPDX-License-Identifier: MIT
#include "tools/swf/script.h"

namespace tools::swf {
namespace {

Expr PushOnly(PushValue value) {
  // The value is captured by copy, so each emission pushes the same constant.
  return Expr([value](ActionWriter& out) { out.Push({value}); });
}

// Left is pushed before right, the order the stack operations take: 5 - 2 pushes 5, then 2, and
// Subtract leaves 3.
Expr Binary(const Expr& a, const Expr& b, ActionWriter& (ActionWriter::*op)()) {
  return Expr([a, b, op](ActionWriter& out) {
    a.Emit(out);
    b.Emit(out);
    (out.*op)();
  });
}

// Pushes the arguments last first, then their count: what CallFunction,
// CallMethod, NewObject and NewMethod expect under the name and object.
void EmitArguments(const std::vector<Expr>& args, ActionWriter& out) {
  // Arguments (1, 2) push 2, then 1, then the count 2.
  for (auto it = args.rbegin(); it != args.rend(); ++it) it->Emit(out);
  out.Push({static_cast<int>(args.size())});
}

}  // namespace

Expr::Expr(int value) : Expr(PushOnly(value)) {}
Expr::Expr(double value) : Expr(PushOnly(value)) {}
Expr::Expr(bool value) : Expr(PushOnly(value)) {}
Expr::Expr(const char* text) : Expr(PushOnly(std::string(text))) {}
Expr::Expr(std::string text) : Expr(PushOnly(std::move(text))) {}

Expr Expr::operator[](const Expr& member) const {
  return Binary(*this, member, &ActionWriter::GetMember);
}

// CallMethod pops the method name, then the object, then the count and arguments, so they are
// emitted in the reverse order.
Expr Expr::Call(const Expr& method, std::vector<Expr> args) const {
  // A copy, so the returned expression does not depend on the one it was made from.
  const Expr object = *this;
  return Expr([object, method, args](ActionWriter& out) {
    EmitArguments(args, out);
    object.Emit(out);
    method.Emit(out);
    out.CallMethod();
  });
}

Expr Null() { return PushOnly(PushValue::Null()); }
Expr Undefined() { return PushOnly(PushValue::Undefined()); }
Expr Register(uint8_t reg) { return PushOnly(PushValue::Register(reg)); }

Expr Var(const std::string& name) {
  return Expr([name](ActionWriter& out) { out.Push({name}).GetVariable(); });
}

Expr Eval(const Expr& name) {
  return Expr([name](ActionWriter& out) {
    name.Emit(out);
    out.GetVariable();
  });
}

Expr CallFunction(const std::string& name, std::vector<Expr> args) {
  return Expr([name, args](ActionWriter& out) {
    EmitArguments(args, out);
    out.Push({name}).CallFunction();
  });
}

Expr New(const std::string& class_name, std::vector<Expr> args) {
  return Expr([class_name, args](ActionWriter& out) {
    EmitArguments(args, out);
    out.Push({class_name}).NewObject();
  });
}

Expr NewMember(const Expr& object, const std::string& class_name, std::vector<Expr> args) {
  return Expr([object, class_name, args](ActionWriter& out) {
    EmitArguments(args, out);
    object.Emit(out);
    out.Push({class_name}).NewMethod();
  });
}

// Each member pushes its name and then its value. InitObject takes the count of pairs.
Expr Object(std::vector<std::pair<std::string, Expr>> members) {
  return Expr([members](ActionWriter& out) {
    for (const auto& [name, value] : members) {
      out.Push({name});
      value.Emit(out);
    }
    out.Push({static_cast<int>(members.size())}).InitObject();
  });
}

Expr Array(std::vector<Expr> values) {
  return Expr([values](ActionWriter& out) {
    // InitArray takes the same reversed-values-then-count layout as a call's arguments.
    EmitArguments(values, out);
    out.InitArray();
  });
}

Expr Func(std::vector<std::string> params, const std::function<void(Block&)>& body) {
  FunctionHeader header;
  // Register 0 tells DefineFunction2 that a parameter is a named local rather than a register.
  for (const std::string& p : params) header.parameters.push_back({0, p});
  return Expr([header, body](ActionWriter& out) {
    // The body is compiled into a separate writer on each emission, then handed to DefineFunction2
    // as the function's code.
    ActionWriter code(false);
    Block block(&code);
    body(block);
    out.DefineFunction2(header, std::move(code));
  });
}

Expr Cond(const Expr& condition, const Expr& a, const Expr& b) {
  return Expr([condition, a, b](ActionWriter& out) {
    // Fresh labels on every emission, so the same Cond emitted twice does not share jump targets.
    const Label yes = out.NewLabel(), done = out.NewLabel();
    condition.Emit(out);
    // If jumps when the value is true, so the false branch is placed first and falls through, then
    // jumps past the true branch.
    out.If(yes);
    b.Emit(out);
    out.Jump(done).Bind(yes);
    a.Emit(out);
    out.Bind(done);
  });
}

Expr TypeOf(const Expr& value) {
  return Expr([value](ActionWriter& out) {
    value.Emit(out);
    out.TypeOf();
  });
}

Expr ToNumber(const Expr& value) {
  return Expr([value](ActionWriter& out) {
    value.Emit(out);
    out.ToNumber();
  });
}

Expr ToText(const Expr& value) {
  return Expr([value](ActionWriter& out) {
    value.Emit(out);
    out.ToString();
  });
}

Expr StrictEquals(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::StrictEquals); }
Expr InstanceOf(const Expr& value, const Expr& constructor) {
  return Binary(value, constructor, &ActionWriter::InstanceOf);
}

Expr operator+(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::Add2); }
Expr operator-(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::Subtract); }
Expr operator*(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::Multiply); }
Expr operator/(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::Divide); }
Expr operator%(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::Modulo); }
// Unary minus compiles as 0 - a.
Expr operator-(const Expr& a) { return Expr(0) - a; }
Expr operator==(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::Equals2); }
Expr operator!=(const Expr& a, const Expr& b) { return !(a == b); }
Expr operator<(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::Less2); }
Expr operator>(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::Greater); }
Expr operator<=(const Expr& a, const Expr& b) { return !(a > b); }
Expr operator>=(const Expr& a, const Expr& b) { return !(a < b); }
Expr operator&(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::BitAnd); }
Expr operator|(const Expr& a, const Expr& b) { return Binary(a, b, &ActionWriter::BitOr); }

Expr operator!(const Expr& a) {
  return Expr([a](ActionWriter& out) {
    a.Emit(out);
    out.Not();
  });
}

Expr operator&&(const Expr& a, const Expr& b) {
  return Expr([a, b](ActionWriter& out) {
    const Label done = out.NewLabel();
    a.Emit(out);
    // A falsy left value jumps to `done` with its duplicate left as the result, and the right side
    // never runs. Otherwise the duplicate is popped and the right side decides: false && f()
    // leaves false.
    out.PushDuplicate().Not().If(done).Pop();
    b.Emit(out);
    out.Bind(done);
  });
}

Expr operator||(const Expr& a, const Expr& b) {
  return Expr([a, b](ActionWriter& out) {
    const Label done = out.NewLabel();
    a.Emit(out);
    // The mirror of &&: a truthy left value skips the right side and stays as the result.
    out.PushDuplicate().If(done).Pop();
    b.Emit(out);
    out.Bind(done);
  });
}

Block& Block::Set(const std::string& name, const Expr& value) {
  // SetVariable pops the value and then the name, so the name is pushed first.
  out_->Push({name});
  value.Emit(*out_);
  out_->SetVariable();
  return *this;
}

Block& Block::Let(const std::string& name, const Expr& value) {
  out_->Push({name});
  value.Emit(*out_);
  // DefineLocal takes the same name-then-value layout, but binds in the current function's scope.
  out_->DefineLocal();
  return *this;
}

Block& Block::SetMember(const Expr& object, const Expr& member, const Expr& value) {
  // SetMember pops value, member and object, so they are pushed in the reverse order.
  object.Emit(*out_);
  member.Emit(*out_);
  value.Emit(*out_);
  out_->SetMember();
  return *this;
}

Block& Block::Do(const Expr& expression) {
  expression.Emit(*out_);
  // Every Expr leaves exactly one value, so Do drops exactly one.
  out_->Pop();
  return *this;
}

Block& Block::If(const Expr& condition, const Body& then, const Body& otherwise) {
  const Label skip = out_->NewLabel(), done = out_->NewLabel();
  condition.Emit(*out_);
  // Inverting the test lets If jump past the then-branch when the condition is false.
  out_->Not().If(skip);
  then(*this);
  if (otherwise) {
    out_->Jump(done).Bind(skip);
    otherwise(*this);
    out_->Bind(done);
  } else {
    out_->Bind(skip);
  }
  return *this;
}

Block& Block::While(const Expr& condition, const Body& body) {
  const Label top = out_->NewLabel(), done = out_->NewLabel();
  // The condition is tested at the top, so a false start runs the body zero times.
  out_->Bind(top);
  condition.Emit(*out_);
  out_->Not().If(done);
  body(*this);
  out_->Jump(top).Bind(done);
  return *this;
}

Block& Block::For(const std::string& name, const Expr& from, const Expr& to, const Body& body) {
  Let(name, from);
  // `to` is re-emitted on every test, so For("i", 0, 3) runs the body for i = 0, 1 and 2. The
  // lambda captures by reference, which holds because While runs it before For returns.
  return While(Var(name) < to, [&](Block& b) {
    body(b);
    b.Set(name, Var(name) + 1);
  });
}

Block& Block::Return(const Expr& value) {
  value.Emit(*out_);
  out_->Return();
  return *this;
}

// The Return action always pops a value, so undefined is pushed explicitly.
Block& Block::Return() { return Return(Undefined()); }

Block& Block::Trace(const Expr& value) {
  value.Emit(*out_);
  out_->Trace();
  return *this;
}

}  // namespace tools::swf
