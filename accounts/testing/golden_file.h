// SPDX-License-Identifier: MIT
// The accounts tests' golden files (accounts/testdata/), found from this
// header's own place in the source tree.
#ifndef VELLUM_ACCOUNTS_TESTING_GOLDEN_FILE_H_
#define VELLUM_ACCOUNTS_TESTING_GOLDEN_FILE_H_

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"

namespace accounts::testing {

// The bytes of golden file `name`; a failure and "" when it is missing.
inline std::string Golden(const std::string& name) {
  std::string here = __FILE__;                          // .../accounts/testing/golden_file.h
  std::string accounts = here.substr(0, here.rfind('/'));
  accounts = accounts.substr(0, accounts.rfind('/'));   // .../accounts
  std::string path = accounts + "/testdata/" + name;
  auto text = platform::ReadWholeFile(path);
  EXPECT_TRUE(text) << path;
  return text.value_or("");
}

}  // namespace accounts::testing

#endif  // VELLUM_ACCOUNTS_TESTING_GOLDEN_FILE_H_
