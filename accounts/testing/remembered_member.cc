// SPDX-License-Identifier: MIT
#include "accounts/testing/remembered_member.h"

#include <gtest/gtest.h>

#include "accounts/member_store.h"
#include "accounts/password_verifier.h"
#include "platform/clock.h"

namespace accounts::testing {

// Turns on cheap verifiers only around building this member and sets the count back to 0 at the
// end.
void RememberMemberForAutoSignIn(const std::string& uid) {
  TEST_SetVerifierIterations(1000);
  MemberRecord member = MemberRecord::New(platform::UnixNow());
  member.uid = uid;
  member.token = "token";
  member.password_verifier = MakePasswordVerifier("password");
  // Both flags are combined in one level.
  member.auto_level = kRememberPassword | kAutoSignIn;
  MemberStore store;
  // Loads the member file before adding, so AddMember works on the home's current members.
  store.Load();
  EXPECT_TRUE(store.AddMember(member)) << "cannot remember " << uid;
  TEST_SetVerifierIterations(0);
}

}  // namespace accounts::testing
