// SPDX-License-Identifier: MIT
#include "tools/swf/action_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "tools/swf/swf_bytes.h"

namespace tools::swf {

// One pending action of the block. Only the fields named for its kind are used. A branch keeps its
// Label until AssembleRecords turns it into a byte distance, and a function owns the writer that
// holds its body.
struct ActionWriter::Instruction {
  enum class Kind { kRecord, kPush, kBranch, kLabel, kFunction } kind;
  uint8_t code = 0;                // kRecord, kBranch
  std::string operands;            // kRecord
  std::vector<PushValue> values;   // kPush
  Label label;                     // kBranch, kLabel
  FunctionHeader header;           // kFunction
  std::unique_ptr<ActionWriter> body;
};

namespace {

constexpr uint8_t kActionJump = 0x99;
constexpr uint8_t kActionIf = 0x9D;
// The 16-bit length field of a record caps its operands at this many bytes.
constexpr size_t kMaxOperands = 0xffff;

// A counter shared by all writers in the process, so each writer gets its own owner_ value and a
// Label made by another writer can be detected.
std::atomic<int> next_owner{0};

// Codes from 0x80 up carry a 16-bit operand length followed by the operands. Codes below 0x80 are
// one byte, and any operands are dropped. Callers check the length against kMaxOperands before
// calling.
void AppendRecord(uint8_t code, const std::string& operands, std::string* out) {
  SwfBytes b;
  b.U8(code);
  if (code >= 0x80) b.U16(static_cast<uint32_t>(operands.size())).Raw(operands);
  out->append(b.bytes());
}

// Writes a type byte and then the value. A string in the pool is pushed by index: type 8 with one
// byte below index 256, otherwise type 9 with two bytes. A string missing from the pool is written
// inline as type 0.
void EncodeValue(const PushValue& v, const ActionWriter::Pool& pool, SwfBytes* b) {
  using Kind = PushValue::Kind;
  switch (v.kind) {
    case Kind::kString: {
      auto it = pool.find(v.text);
      if (it == pool.end()) {
        b->U8(0).String(v.text);
      } else if (it->second < 256) {
        b->U8(8).U8(it->second);
      } else {
        b->U8(9).U16(it->second);
      }
      break;
    }
    case Kind::kFloat: b->U8(1).F32(static_cast<float>(v.number)); break;
    case Kind::kNull: b->U8(2); break;
    case Kind::kUndefined: b->U8(3); break;
    case Kind::kRegister: b->U8(4).U8(v.integer); break;
    case Kind::kBool: b->U8(5).U8(v.integer ? 1 : 0); break;
    case Kind::kDouble: {
      const double n = v.number;
      // A whole number that fits in int32 and is not negative zero is pushed as type 7, an
      // integer: 7.0 gives 07 07 00 00 00. Everything else goes out as type 6, a double: 0.5,
      // -0.0, NaN, the infinities and -2147483648.0, since its absolute value is not below the
      // bound.
      if (std::nearbyint(n) == n && std::fabs(n) < 2147483648.0 && !(n == 0 && std::signbit(n))) {
        b->U8(7).U32(static_cast<uint32_t>(static_cast<int32_t>(n)));
      } else {
        b->U8(6).PushDouble(n);
      }
      break;
    }
    case Kind::kInt: b->U8(7).U32(static_cast<uint32_t>(v.integer)); break;
  }
}

}  // namespace

// Each new writer takes the next owner id, so writers built at different times never share label
// ownership.
ActionWriter::ActionWriter(bool constant_pool) : constant_pool_(constant_pool), owner_(next_owner++) {}
ActionWriter::~ActionWriter() = default;
ActionWriter::ActionWriter(ActionWriter&&) noexcept = default;
ActionWriter& ActionWriter::operator=(ActionWriter&&) noexcept = default;

ActionWriter& ActionWriter::Record(uint8_t code, const std::string& operands) {
  auto i = std::make_unique<Instruction>();
  i->kind = Instruction::Kind::kRecord;
  i->code = code;
  i->operands = operands;
  instructions_.push_back(std::move(i));
  return *this;
}

ActionWriter& ActionWriter::Op(uint8_t code) { return Record(code, {}); }

ActionWriter& ActionWriter::GotoFrame(uint16_t frame_from_0) {
  return Record(0x81, SwfBytes().U16(frame_from_0).Take());
}

ActionWriter& ActionWriter::GotoLabel(const std::string& label) {
  return Record(0x8C, SwfBytes().String(label).Take());
}

ActionWriter& ActionWriter::GotoFrame2(bool play) {
  return Record(0x9F, SwfBytes().U8(play ? 1 : 0).Take());
}

ActionWriter& ActionWriter::SetTarget(const std::string& target) {
  return Record(0x8B, SwfBytes().String(target).Take());
}

ActionWriter& ActionWriter::Push(std::initializer_list<PushValue> values) {
  return Push(std::vector<PushValue>(values));
}

ActionWriter& ActionWriter::Push(const std::vector<PushValue>& values) {
  auto i = std::make_unique<Instruction>();
  i->kind = Instruction::Kind::kPush;
  i->values = values;
  instructions_.push_back(std::move(i));
  return *this;
}

ActionWriter& ActionWriter::StoreRegister(uint8_t reg) {
  return Record(0x87, SwfBytes().U8(reg).Take());
}

ActionWriter& ActionWriter::DefineFunction2(const FunctionHeader& header, ActionWriter body) {
  auto i = std::make_unique<Instruction>();
  i->kind = Instruction::Kind::kFunction;
  i->header = header;
  i->body = std::make_unique<ActionWriter>(std::move(body));
  instructions_.push_back(std::move(i));
  return *this;
}

ActionWriter& ActionWriter::GetUrl(const std::string& url, const std::string& target) {
  return Record(0x83, SwfBytes().String(url).String(target).Take());
}

ActionWriter& ActionWriter::GetUrl2(uint8_t method, bool load_target, bool load_variables) {
  return Record(0x9A, SwfBytes()
                          .Ub(method, 2)
                          .Ub(0, 4)
                          .Ub(load_target, 1)
                          .Ub(load_variables, 1)
                          .Take());
}

// Ids run from 0 upward within this writer, so labels_ is also the size of the label offset table
// in AssembleRecords.
Label ActionWriter::NewLabel() { return Label{owner_, labels_++}; }

ActionWriter& ActionWriter::Bind(Label label) {
  auto i = std::make_unique<Instruction>();
  i->kind = Instruction::Kind::kLabel;
  i->label = label;
  instructions_.push_back(std::move(i));
  return *this;
}

ActionWriter& ActionWriter::Jump(Label label) {
  auto i = std::make_unique<Instruction>();
  i->kind = Instruction::Kind::kBranch;
  i->code = kActionJump;
  i->label = label;
  instructions_.push_back(std::move(i));
  return *this;
}

// Builds a Jump and then swaps its code, so both branch kinds share the same placeholder and
// resolution path.
ActionWriter& ActionWriter::If(Label label) {
  Jump(label);
  instructions_.back()->code = kActionIf;
  return *this;
}

// Counts how many times each string is pushed, across this block and, recursively, every function
// body, so one pool can serve all of them.
void ActionWriter::CollectStrings(std::map<std::string, int>* counts) const {
  for (const auto& i : instructions_) {
    if (i->kind == Instruction::Kind::kPush) {
      for (const PushValue& v : i->values) {
        if (v.kind == PushValue::Kind::kString) ++(*counts)[v.text];
      }
    } else if (i->kind == Instruction::Kind::kFunction) {
      i->body->CollectStrings(counts);
    }
  }
}

// Works in two passes. The first encodes every record except branches, which take a fixed 5 bytes
// (code, length 2, signed 16-bit distance), so every label's byte offset is known. The second
// writes each branch's distance, measured from the end of the branch.
bool ActionWriter::AssembleRecords(const Pool& pool, std::string* out, std::string* error) const {
  // Every record but a branch has its final bytes now; a branch is 5 bytes.
  std::vector<std::string> encoded(instructions_.size());
  // -1 marks a label that was never bound.
  std::vector<int> label_offsets(labels_, -1);
  size_t offset = 0;
  for (size_t n = 0; n < instructions_.size(); ++n) {
    const Instruction& i = *instructions_[n];
    switch (i.kind) {
      case Instruction::Kind::kRecord:
        if (i.operands.size() > kMaxOperands) {
          *error = "an action's operands are longer than 65535 bytes";
          return false;
        }
        AppendRecord(i.code, i.operands, &encoded[n]);
        break;
      case Instruction::Kind::kPush: {
        SwfBytes b;
        for (const PushValue& v : i.values) EncodeValue(v, pool, &b);
        if (b.size() > kMaxOperands) {
          *error = "a push is longer than 65535 bytes";
          return false;
        }
        AppendRecord(0x96, b.bytes(), &encoded[n]);
        break;
      }
      case Instruction::Kind::kBranch:
        encoded[n].assign(5, '\0');
        break;
      case Instruction::Kind::kLabel:
        if (i.label.owner != owner_ || i.label.id < 0 || i.label.id >= labels_) {
          *error = "a label of another action block was bound here";
          return false;
        }
        // A label points at the byte offset of the next record. A label bound last points just
        // past the final record.
        label_offsets[i.label.id] = static_cast<int>(offset);
        break;
      case Instruction::Kind::kFunction: {
        std::string body;
        // A body is assembled with the pool of the block that contains it, and any error inside it
        // ends this assembly too.
        if (!i.body->AssembleRecords(pool, &body, error)) return false;
        if (body.size() > kMaxOperands) {
          *error = "the body of function \"" + i.header.name + "\" is longer than 65535 bytes";
          return false;
        }
        SwfBytes b;
        b.String(i.header.name).U16(static_cast<uint32_t>(i.header.parameters.size()));
        // Writes two placeholder bytes and then overwrites them with the flags, high byte first:
        // kSuppressThis (0x0200) comes out as 02 00.
        b.U8(i.header.register_count).U16(0);
        std::string operands = b.Take();
        // The flags are two bytes written most significant first.
        operands[operands.size() - 2] = static_cast<char>(i.header.flags >> 8);
        operands[operands.size() - 1] = static_cast<char>(i.header.flags & 0xff);
        SwfBytes params;
        for (const auto& p : i.header.parameters) params.U8(p.reg).String(p.name);
        operands += params.Take();
        // The record's length covers the header up to and including this body-length field. The
        // body follows the record directly, outside its operands.
        operands += SwfBytes().U16(static_cast<uint32_t>(body.size())).Take();
        AppendRecord(0x8E, operands, &encoded[n]);
        encoded[n] += body;
        break;
      }
    }
    // Branch placeholders count at their final size, so the label offsets are already exact.
    offset += encoded[n].size();
  }
  offset = 0;
  for (size_t n = 0; n < instructions_.size(); ++n) {
    const Instruction& i = *instructions_[n];
    // Adding before the branch check makes offset the end of the current record, which is the
    // point a branch's distance is measured from.
    offset += encoded[n].size();
    if (i.kind != Instruction::Kind::kBranch) continue;
    if (i.label.owner != owner_ || i.label.id < 0 || i.label.id >= labels_ ||
        label_offsets[i.label.id] < 0) {
      *error = "a jump goes to a label that is not bound in its action block";
      return false;
    }
    // Example: an If ending at byte 6 whose label sits at 12 gets +6. A Jump ending at 12 back to
    // a label at 0 gets -12.
    const long distance = static_cast<long>(label_offsets[i.label.id]) - static_cast<long>(offset);
    if (distance < -32768 || distance > 32767) {
      *error = "a jump goes further than 32 KiB";
      return false;
    }
    // The final encoding is the same 5 bytes as the placeholder, so no other offset moves.
    encoded[n] = SwfBytes().U8(i.code).U16(2).S16(static_cast<int32_t>(distance)).Take();
  }
  for (const std::string& e : encoded) out->append(e);
  return true;
}

bool ActionWriter::Assemble(std::string* out, std::string* error) const {
  // out is cleared here, while AssembleRecords appends, so a pool record can come first.
  out->clear();
  Pool pool;
  if (constant_pool_) {
    std::map<std::string, int> counts;
    CollectStrings(&counts);
    // The most used strings first, so that they get the one-byte indexes.
    std::vector<std::pair<std::string, int>> order(counts.begin(), counts.end());
    // A stable sort keeps the map's alphabetical order among strings used equally often, so the
    // pool order is deterministic.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    SwfBytes operands;
    // The entry count is not known yet, so it is written as zero and patched low byte first below.
    operands.U16(0);
    size_t count = 0;
    for (const auto& [text, uses] : order) {
      // Stops at 65535 entries or when the next string and its terminator would overflow the
      // operand limit. Strings left out are pushed inline.
      if (count == 0xffff || operands.size() + text.size() + 1 > kMaxOperands) break;
      pool.emplace(text, static_cast<int>(count++));
      operands.String(text);
    }
    // A block that pushes no strings gets no pool record.
    if (count > 0) {
      std::string bytes = operands.Take();
      bytes[0] = static_cast<char>(count & 0xff);
      bytes[1] = static_cast<char>(count >> 8);
      AppendRecord(0x88, bytes, out);
    }
  }
  if (!AssembleRecords(pool, out, error)) return false;
  // The end-of-actions byte. AssembleRecords never writes it, so bodies go without one.
  out->push_back('\0');
  return true;
}

}  // namespace tools::swf
