// SPDX-License-Identifier: MIT
#include "tools/swf/action_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace tools::swf {
namespace {

// A failed assembly fails the test and shows the error, but the (possibly partial) output is still
// returned for comparison.
std::string Assembled(const ActionWriter& a) {
  std::string out, error;
  EXPECT_TRUE(a.Assemble(&out, &error)) << error;
  return out;
}

// Play takes byte 0, If bytes 1–5 and Stop byte 6, Jump ends at 12, and done is bound at 12. So If
// gets 12−6 = +6 and Jump gets 0−12 = −12.
TEST(ActionWriterTest, JumpsAreRelativeToTheEndOfTheJump) {
  ActionWriter a(false);
  const Label top = a.NewLabel(), done = a.NewLabel();
  a.Bind(top).Play().If(done).Stop().Jump(top).Bind(done);
  EXPECT_EQ(Assembled(a), std::string("\x06"                // Play
                                      "\x9D\x02\x00\x06\x00"  // If +6
                                      "\x07"                  // Stop
                                      "\x99\x02\x00\xF4\xFF"  // Jump -12
                                      "\x00", 13));
}

// The push length 0x21 is 33 bytes of values. With the 3-byte record header and the end byte that
// makes 37.
TEST(ActionWriterTest, PushesEveryKindOfValue) {
  ActionWriter a(false);
  a.Push({"a", PushValue::Float(1.5f), PushValue::Null(), PushValue::Undefined(),
          PushValue::Register(3), true, 0.5, -2, 7.0});
  const std::string expected(
      "\x96\x21\x00"
      "\x00" "a\0"
      "\x01" "\x00\x00\xC0\x3F"
      "\x02"
      "\x03"
      "\x04\x03"
      "\x05\x01"
      "\x06" "\x00\x00\xE0\x3F\x00\x00\x00\x00"  // 0.5, high half first
      "\x07" "\xFE\xFF\xFF\xFF"
      "\x07" "\x07\x00\x00\x00"  // a whole double is pushed as an integer
      "\x00", 37);
  EXPECT_EQ(Assembled(a), expected);
}

// The body is built with its own pool off, yet it takes its indexes from the outer block's pool:
// "shared" is 0 and "inner" is 1, hence 08 00 08 01.
TEST(ActionWriterTest, ConstantPoolServesTheBlockAndItsFunctions) {
  ActionWriter a;
  ActionWriter body(false);
  body.Push({"shared", "inner"}).SetVariable();
  a.DefineFunction2({"f", {{1, "x"}}, 2, 0}, std::move(body));
  a.Push({"shared", "shared"}).GetVariable().SetVariable();
  const std::string out = Assembled(a);
  // "shared" is pushed three times and comes first in the pool.
  const std::string pool("\x88\x0F\x00" "\x02\x00" "shared\0" "inner\0", 18);
  EXPECT_EQ(out.substr(0, pool.size()), pool);
  EXPECT_NE(out.find(std::string("\x96\x04\x00\x08\x00\x08\x01", 7)), std::string::npos)
      << "the function's push of \"shared\" and \"inner\" goes by index";
}

// The record length 0x10 is 16: the name 6, parameter count 2, register count 1, flags 2,
// parameter 3 and body length 2. The 6-byte body then follows outside it.
TEST(ActionWriterTest, FunctionHeaderAndBodyLength) {
  ActionWriter a(false);
  ActionWriter body(false);
  body.Push({PushValue::Register(1)}).Return();
  a.DefineFunction2({"twice", {{1, "n"}}, 2, FunctionHeader::kSuppressThis}, std::move(body));
  EXPECT_EQ(Assembled(a), std::string("\x8E\x10\x00"
                                      "twice\0"
                                      "\x01\x00"
                                      "\x02"
                                      "\x02\x00"
                                      "\x01" "n\0"
                                      "\x06\x00"
                                      "\x96\x02\x00\x04\x01"
                                      "\x3E"
                                      "\x00", 26));
}

TEST(ActionWriterTest, LabelErrorsAreReported) {
  std::string out, error;
  ActionWriter unbound(false);
  unbound.Jump(unbound.NewLabel());
  EXPECT_FALSE(unbound.Assemble(&out, &error));
  EXPECT_NE(error.find("not bound"), std::string::npos) << error;

  ActionWriter other(false), foreign(false);
  foreign.Jump(other.NewLabel());
  EXPECT_FALSE(foreign.Assemble(&out, &error));

  // The push takes 3 + 1 + 40000 + 1 = 40005 bytes, so the label is at 40010 and the jump, ending
  // at 5, needs +40005, which is past 32767.
  ActionWriter far(false);
  const Label end = far.NewLabel();
  far.Jump(end).Push({std::string(40000, 'x')}).Bind(end);
  EXPECT_FALSE(far.Assemble(&out, &error));
  EXPECT_NE(error.find("32 KiB"), std::string::npos) << error;
}

}  // namespace
}  // namespace tools::swf
