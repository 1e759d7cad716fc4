// SPDX-License-Identifier: MIT
// An assembler for AVM1, the action machine of ActionScript 1 and 2 movies:
// one method per action, pushes of every value kind, labels for jumps and
// branches (resolved when the block is assembled), functions
// (ActionDefineFunction2) with bodies of their own, and a constant pool.
//
//   ActionWriter a;
//   Label done = a.NewLabel();
//   a.Push({"count"}).GetVariable().Push({10}).Less2().Not().If(done);
//   a.Push({"count", "count"}).GetVariable().Increment().SetVariable();
//   a.Bind(done);
//   std::string bytes;  // the action records, ending with the end byte
//   if (!a.Assemble(&bytes, &error)) ...
//
// With the constant pool on (the default), Assemble collects the strings the
// block and its functions push, puts them in one ActionConstantPool at the
// start and pushes them by index; functions keep the pool they were defined
// under, as the players do.
//
// Pushed doubles are stored as the players read them: the two 32-bit halves
// of the little-endian value swapped.
//
// Not thread-safe. Labels belong to the writer that made them; a jump to
// another writer's label (a function body's, say) fails at Assemble.
#ifndef VELLUM_TOOLS_SWF_ACTION_WRITER_H_
#define VELLUM_TOOLS_SWF_ACTION_WRITER_H_

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tools::swf {

// One value of an ActionPush.
struct PushValue {
  enum class Kind { kString, kFloat, kNull, kUndefined, kRegister, kBool, kDouble, kInt };
  Kind kind = Kind::kUndefined;
  std::string text;
  double number = 0;    // kFloat, kDouble
  int32_t integer = 0;  // kInt, kRegister, kBool

  PushValue(const char* s) : kind(Kind::kString), text(s) {}
  PushValue(std::string s) : kind(Kind::kString), text(std::move(s)) {}
  PushValue(int v) : kind(Kind::kInt), integer(v) {}
  PushValue(double v) : kind(Kind::kDouble), number(v) {}
  PushValue(bool v) : kind(Kind::kBool), integer(v) {}
  static PushValue Null() { return PushValue(Kind::kNull); }
  static PushValue Undefined() { return PushValue(Kind::kUndefined); }
  static PushValue Register(uint8_t r) {
    PushValue v(Kind::kRegister);
    v.integer = r;
    return v;
  }
  static PushValue Float(float f) {
    PushValue v(Kind::kFloat);
    v.number = f;
    return v;
  }

 private:
  explicit PushValue(Kind k) : kind(k) {}
};

struct Label {
  int owner = -1;
  int id = -1;
};

// How an ActionDefineFunction2 sets its function up. Flags are the action's
// 16 flag bits (kPreloadThis and the others below).
struct FunctionHeader {
  std::string name;  // empty: the function is pushed instead of defined
  struct Parameter {
    uint8_t reg = 0;  // 0: a local variable named `name`
    std::string name;
  };
  std::vector<Parameter> parameters;
  uint8_t register_count = 0;
  uint16_t flags = 0;

  static constexpr uint16_t kPreloadParent = 0x8000, kPreloadRoot = 0x4000,
                            kSuppressSuper = 0x2000, kPreloadSuper = 0x1000,
                            kSuppressArguments = 0x0800, kPreloadArguments = 0x0400,
                            kSuppressThis = 0x0200, kPreloadThis = 0x0100,
                            kPreloadGlobal = 0x0001;
};

class ActionWriter {
 public:
  ActionWriter() : ActionWriter(true) {}
  explicit ActionWriter(bool constant_pool);
  ~ActionWriter();
  ActionWriter(ActionWriter&&) noexcept;
  ActionWriter& operator=(ActionWriter&&) noexcept;

  // Any action without operands (code below 0x80).
  ActionWriter& Op(uint8_t code);

  // Timeline.
  ActionWriter& NextFrame() { return Op(0x04); }
  ActionWriter& PrevFrame() { return Op(0x05); }
  ActionWriter& Play() { return Op(0x06); }
  ActionWriter& Stop() { return Op(0x07); }
  ActionWriter& GotoFrame(uint16_t frame_from_0);
  ActionWriter& GotoLabel(const std::string& label);
  ActionWriter& GotoFrame2(bool play);  // frame number (from 1) or label on the stack
  ActionWriter& SetTarget(const std::string& target);
  ActionWriter& SetTarget2() { return Op(0x20); }
  ActionWriter& GetProperty() { return Op(0x22); }
  ActionWriter& SetProperty() { return Op(0x23); }
  ActionWriter& TargetPath() { return Op(0x45); }

  // Stack, variables, registers.
  ActionWriter& Push(std::initializer_list<PushValue> values);
  ActionWriter& Push(const std::vector<PushValue>& values);
  ActionWriter& Pop() { return Op(0x17); }
  ActionWriter& PushDuplicate() { return Op(0x4C); }
  ActionWriter& StackSwap() { return Op(0x4D); }
  ActionWriter& StoreRegister(uint8_t reg);
  ActionWriter& GetVariable() { return Op(0x1C); }
  ActionWriter& SetVariable() { return Op(0x1D); }
  ActionWriter& DefineLocal() { return Op(0x3C); }
  ActionWriter& DefineLocal2() { return Op(0x41); }
  ActionWriter& Delete() { return Op(0x3A); }
  ActionWriter& Delete2() { return Op(0x3B); }

  // Arithmetic, comparison, logic, conversion.
  ActionWriter& Add2() { return Op(0x47); }
  ActionWriter& Subtract() { return Op(0x0B); }
  ActionWriter& Multiply() { return Op(0x0C); }
  ActionWriter& Divide() { return Op(0x0D); }
  ActionWriter& Modulo() { return Op(0x3F); }
  ActionWriter& Increment() { return Op(0x50); }
  ActionWriter& Decrement() { return Op(0x51); }
  ActionWriter& Equals2() { return Op(0x49); }
  ActionWriter& StrictEquals() { return Op(0x66); }
  ActionWriter& Less2() { return Op(0x48); }
  ActionWriter& Greater() { return Op(0x67); }
  ActionWriter& Not() { return Op(0x12); }
  ActionWriter& BitAnd() { return Op(0x60); }
  ActionWriter& BitOr() { return Op(0x61); }
  ActionWriter& BitXor() { return Op(0x62); }
  ActionWriter& BitLShift() { return Op(0x63); }
  ActionWriter& BitRShift() { return Op(0x64); }
  ActionWriter& BitURShift() { return Op(0x65); }
  ActionWriter& ToNumber() { return Op(0x4A); }
  ActionWriter& ToString() { return Op(0x4B); }
  ActionWriter& TypeOf() { return Op(0x44); }
  ActionWriter& InstanceOf() { return Op(0x54); }
  ActionWriter& StringAdd() { return Op(0x21); }
  ActionWriter& GetTime() { return Op(0x34); }
  ActionWriter& Trace() { return Op(0x26); }

  // Objects and calls.
  ActionWriter& GetMember() { return Op(0x4E); }
  ActionWriter& SetMember() { return Op(0x4F); }
  ActionWriter& CallFunction() { return Op(0x3D); }
  ActionWriter& CallMethod() { return Op(0x52); }
  ActionWriter& NewObject() { return Op(0x40); }
  ActionWriter& NewMethod() { return Op(0x53); }
  ActionWriter& InitArray() { return Op(0x42); }
  ActionWriter& InitObject() { return Op(0x43); }
  ActionWriter& Enumerate2() { return Op(0x55); }
  ActionWriter& Return() { return Op(0x3E); }
  ActionWriter& Throw() { return Op(0x2A); }
  ActionWriter& DefineFunction2(const FunctionHeader& header, ActionWriter body);

  // Addresses: GetURL with fixed texts, GetURL2 with the address and the
  // target on the stack (method 0 none, 1 GET, 2 POST).
  ActionWriter& GetUrl(const std::string& url, const std::string& target);
  ActionWriter& GetUrl2(uint8_t method, bool load_target, bool load_variables);

  // Control flow.
  Label NewLabel();
  ActionWriter& Bind(Label label);
  ActionWriter& Jump(Label label);
  ActionWriter& If(Label label);  // pops a value; jumps when it is true

  // The action records followed by the end byte. False, with `*error` set,
  // when a label is unbound or foreign, a jump is too far, or a record or
  // function body is longer than the format's 16-bit lengths allow.
  bool Assemble(std::string* out, std::string* error) const;

  // The records without the end byte, as a function body or clip action
  // holds them, with the given pool. Used by Assemble and DefineFunction2.
  struct Instruction;
  using Pool = std::map<std::string, int>;
  bool AssembleRecords(const Pool& pool, std::string* out, std::string* error) const;

 private:
  void CollectStrings(std::map<std::string, int>* counts) const;
  ActionWriter& Record(uint8_t code, const std::string& operands);

  bool constant_pool_;
  std::vector<std::unique_ptr<Instruction>> instructions_;
  int labels_ = 0;
  // Tells this writer's labels from another's.
  int owner_;
};

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_ACTION_WRITER_H_
