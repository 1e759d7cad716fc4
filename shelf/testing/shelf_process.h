// SPDX-License-Identifier: MIT
// Starts the shelf program built with the tests (VELLUM_SHELF_PROGRAM, set by
// the test target) with its output and errors captured and the C locale, in
// the home the test has set up.
#ifndef VELLUM_SHELF_TESTING_SHELF_PROCESS_H_
#define VELLUM_SHELF_TESTING_SHELF_PROCESS_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace shelf::testing {

inline std::unique_ptr<platform::Process> StartShelf(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), VELLUM_SHELF_PROGRAM);
  platform::ProcessOptions options;
  options.capture_output = true;
  options.capture_errors = true;
  options.environment = {"LC_ALL=C"};
  std::string error;
  auto process = platform::Process::Start(arguments, options, &error);
  EXPECT_TRUE(process) << error;
  return process;
}

}  // namespace shelf::testing

#endif  // VELLUM_SHELF_TESTING_SHELF_PROCESS_H_
