// SPDX-License-Identifier: MIT
#include "accounts/password_verifier.h"

#include <gtest/gtest.h>

namespace accounts {
namespace {

// Drops the iteration count to 1000 for speed and restores the default after each test.
class PasswordVerifierTest : public ::testing::Test {
 protected:
  void SetUp() override { TEST_SetVerifierIterations(1000); }
  void TearDown() override { TEST_SetVerifierIterations(0); }
};

TEST_F(PasswordVerifierTest, ChecksOnlyTheRightPassword) {
  std::string verifier = MakePasswordVerifier("s3cret&pwd");
  ASSERT_TRUE(IsPasswordVerifier(verifier)) << verifier;
  EXPECT_EQ(verifier.find("s3cret"), std::string::npos);
  EXPECT_TRUE(CheckPassword("s3cret&pwd", verifier));
  EXPECT_FALSE(CheckPassword("s3cret&pw", verifier));
  EXPECT_FALSE(CheckPassword("S3cret&pwd", verifier));
  EXPECT_FALSE(CheckPassword("", verifier));
  // A fresh salt each time: the same password never gives the same text.
  EXPECT_NE(MakePasswordVerifier("s3cret&pwd"), verifier);
}

TEST_F(PasswordVerifierTest, KeepsItsIterationCount) {
  // The verifier is made with 1000 iterations and still checks after the setting changes to 2000,
  // because the count is read from the verifier.
  std::string verifier = MakePasswordVerifier("pw");
  TEST_SetVerifierIterations(2000);
  EXPECT_TRUE(CheckPassword("pw", verifier));
  EXPECT_NE(verifier.find("$1000$"), std::string::npos);
}

TEST_F(PasswordVerifierTest, EmptyPasswordHasNoVerifier) {
  EXPECT_EQ(MakePasswordVerifier(""), "");
  EXPECT_FALSE(CheckPassword("", ""));
}

TEST_F(PasswordVerifierTest, RejectsMalformedVerifiers) {
  std::string good = MakePasswordVerifier("pw");
  // The prefix is 15 characters long, so the first '$' found from there ends the iteration count
  // and salt_at lands on the salt; hash_at lands just past the last '$'.
  size_t salt_at = good.find('$', 15) + 1;
  size_t hash_at = good.rfind('$') + 1;
  // Each case breaks one rule of Parse: a missing or wrong prefix, no fields, iterations of 0 or
  // above 10,000,000, a count containing a letter, a 40-character hash, "!" in the salt, or a
  // 45-character hash.
  const std::string cases[] = {
      "",
      "secret",                                                // an earlier version's key
      "$pbkdf2-sha256$",
      "$pbkdf2-sha1$1000$" + good.substr(salt_at),             // another hash
      "$pbkdf2-sha256$0$" + good.substr(salt_at),              // no iterations
      "$pbkdf2-sha256$99999999$" + good.substr(salt_at),       // would stall a sign-in
      "$pbkdf2-sha256$1x0$" + good.substr(salt_at),
      good.substr(0, hash_at) + good.substr(hash_at + 4),      // short hash
      good.substr(0, salt_at) + "!!" + good.substr(salt_at + 2),
      good + "A",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(IsPasswordVerifier(text)) << text;
    // Malformed text must fail CheckPassword as well as IsPasswordVerifier.
    EXPECT_FALSE(CheckPassword("pw", text)) << text;
  }
}

}  // namespace
}  // namespace accounts
