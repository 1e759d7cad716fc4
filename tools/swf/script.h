// SPDX-License-Identifier: MIT
// ActionScript-like programs written in C++ on top of the action assembler:
// expressions (Expr) that push their value, and statements added to a Block.
// What each form compiles to is the code a Flash compiler writes for the
// same ActionScript 2 text.
//
//   ActionWriter actions;
//   Block main(&actions);
//   main.Set("page", 1);                                  // page = 1;
//   main.Set("next", Func({"n"}, [](Block& f) {           // next = function (n) {
//     f.If(Var("n") < Var("count"), [](Block& t) {        //   if (n < count)
//       t.Return(Var("n") + 1);                           //     return n + 1;
//     });
//     f.Return(Var("n"));                                 //   return n; };
//   }));
//   main.Do(Var("Key").Call("addListener", {Var("keys")}));  // Key.addListener(keys);
//
// Variables are the player's: Var("x") and Set("x", v) look a name up along
// the scope chain (a function's locals, then the timeline it was defined
// on, then _global), and take slash and dot paths; Let declares a local
// (`var`). Function parameters are locals too, so nested functions see
// their enclosing function's names, as in ActionScript.
//
// && and || evaluate their right side only when needed; the result is the
// deciding operand, as in ActionScript.
//
// Not thread-safe; a Block writes into the ActionWriter it was given, which
// must outlive it.
#ifndef VELLUM_TOOLS_SWF_SCRIPT_H_
#define VELLUM_TOOLS_SWF_SCRIPT_H_

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/swf/action_writer.h"

namespace tools::swf {

class Block;

// An expression: code that leaves one value on the stack.
class Expr {
 public:
  using Emitter = std::function<void(ActionWriter&)>;

  Expr(int value);
  Expr(double value);
  Expr(bool value);
  Expr(const char* text);
  Expr(std::string text);
  explicit Expr(Emitter emit) : emit_(std::move(emit)) {}

  // obj[name] (GetMember); the name may be any expression.
  Expr operator[](const Expr& member) const;
  // obj.method(args...) (CallMethod).
  Expr Call(const Expr& method, std::vector<Expr> args = {}) const;

  void Emit(ActionWriter& out) const { emit_(out); }

 private:
  Emitter emit_;
};

Expr Null();
Expr Undefined();
// A register's value (function parameters are not in registers; see Func).
Expr Register(uint8_t reg);
// The variable or path `name` (GetVariable).
Expr Var(const std::string& name);
// The value of `name` as an expression, e.g. Eval(Var("target")).
Expr Eval(const Expr& name);
// A global function's result: CallFunction(name, args).
Expr CallFunction(const std::string& name, std::vector<Expr> args = {});
// new Class(args) for a class reached by name (NewObject).
Expr New(const std::string& class_name, std::vector<Expr> args = {});
// new object.Class(args) (NewMethod), e.g. for flash.geom classes.
Expr NewMember(const Expr& object, const std::string& class_name, std::vector<Expr> args = {});
// { name: value, ... } and [ values ].
Expr Object(std::vector<std::pair<std::string, Expr>> members);
Expr Array(std::vector<Expr> values);
// function (params) { body }: the function as a value. Parameters are the
// function's local variables. `body` runs each time the expression is
// emitted, so what it refers to must live until then.
Expr Func(std::vector<std::string> params, const std::function<void(Block&)>& body);
// condition ? a : b
Expr Cond(const Expr& condition, const Expr& a, const Expr& b);
Expr TypeOf(const Expr& value);
Expr ToNumber(const Expr& value);
Expr ToText(const Expr& value);  // String(value)
Expr StrictEquals(const Expr& a, const Expr& b);
Expr InstanceOf(const Expr& value, const Expr& constructor);

Expr operator+(const Expr& a, const Expr& b);  // numbers add, texts join
Expr operator-(const Expr& a, const Expr& b);
Expr operator*(const Expr& a, const Expr& b);
Expr operator/(const Expr& a, const Expr& b);
Expr operator%(const Expr& a, const Expr& b);
Expr operator-(const Expr& a);
Expr operator==(const Expr& a, const Expr& b);  // ActionScript's ==
Expr operator!=(const Expr& a, const Expr& b);
Expr operator<(const Expr& a, const Expr& b);
Expr operator>(const Expr& a, const Expr& b);
Expr operator<=(const Expr& a, const Expr& b);
Expr operator>=(const Expr& a, const Expr& b);
Expr operator!(const Expr& a);
Expr operator&&(const Expr& a, const Expr& b);
Expr operator||(const Expr& a, const Expr& b);
Expr operator&(const Expr& a, const Expr& b);
Expr operator|(const Expr& a, const Expr& b);

// Statements.
class Block {
 public:
  explicit Block(ActionWriter* out) : out_(out) {}

  using Body = std::function<void(Block&)>;

  Block& Set(const std::string& name, const Expr& value);  // name = value
  Block& Let(const std::string& name, const Expr& value);  // var name = value
  Block& SetMember(const Expr& object, const Expr& member, const Expr& value);
  Block& Do(const Expr& expression);  // evaluates and drops the value
  Block& If(const Expr& condition, const Body& then, const Body& otherwise = {});
  Block& While(const Expr& condition, const Body& body);
  // for (var name = from; name < to; name++) body
  Block& For(const std::string& name, const Expr& from, const Expr& to, const Body& body);
  Block& Return(const Expr& value);
  Block& Return();
  Block& Trace(const Expr& value);

  ActionWriter& writer() { return *out_; }

 private:
  ActionWriter* out_;
};

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_SCRIPT_H_
