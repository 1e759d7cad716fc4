// SPDX-License-Identifier: MIT
// vellumctl, the control's command-line host: registration as an installer
// runs it, and a download as a store page runs it.
#include <gtest/gtest.h>

#include "control/classes_root.h"
#include "control/control_registration.h"
#include "control/testing/setup_store_test.h"
#include "platform/process.h"
#include "platform/testing/scoped_home.h"

namespace control {
namespace {

const std::string kClassKey = std::string("CLSID\\") + kControlClassId;

// Runs vellumctl to its end; its exit code, -1 when it did not end by itself.
int RunVellumctl(const std::vector<std::string>& args, std::vector<std::string>* output = nullptr) {
  std::vector<std::string> argv = {VELLUMCTL_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessOptions options;
  options.capture_output = output != nullptr;
  auto child = platform::Process::Start(argv, options);
  if (!child) return -1;
  if (output) {
    while (auto line = child->ReadLine(platform::ProcessStream::kOutput, 30000))
      output->push_back(*line);
  }
  auto exit = child->Wait(30000);
  return exit && !exit->signaled ? exit->code : -1;
}

TEST(ControlRegistrationTest, RegistersAndUnregistersTheControlsIdentity) {
  platform::testing::ScopedHome home;
  ASSERT_EQ(RunVellumctl({"--regserver"}), 0);
  EXPECT_EQ(ReadClassesDefault(kClassKey), "VellumControl Control");
  EXPECT_EQ(ReadClassesDefault(std::string(kControlProgId) + "\\CLSID"), kControlClassId);
  EXPECT_EQ(ReadClassesDefault(kClassKey + "\\MiscStatus\\1"), "131473");
  EXPECT_EQ(ReadClassesValue(kClassKey + "\\InprocServer32", "ThreadingModel")->data, "Apartment");
  EXPECT_EQ(ReadClassesDefault(std::string("TypeLib\\") + kTypeLibraryId + "\\1.0"),
            "VellumControl ActiveX 控件模块");
  for (const char* category : {kSafeForScriptingCategory, kSafeForInitializingCategory}) {
    EXPECT_TRUE(ClassesKeyExists(kClassKey + "\\Implemented Categories\\" + category));
    EXPECT_TRUE(ReadClassesValue(std::string("Component Categories\\") + category, "409"));
  }

  ASSERT_EQ(RunVellumctl({"--unregserver"}), 0);
  EXPECT_FALSE(ClassesKeyExists(kClassKey));
  EXPECT_FALSE(ClassesKeyExists(kControlProgId));
  // The categories belong to every control and stay.
  EXPECT_TRUE(
      ReadClassesValue(std::string("Component Categories\\") + kSafeForScriptingCategory, "409"));
}

using VellumctlDownloadTest = testing::SetupStoreTest;

TEST_F(VellumctlDownloadTest, PrintsEachEventAndEndsWithTheResult) {
  // With the dialog, then without it (asking for a newer reader than the
  // first run wrote, so that it downloads again).
  for (auto [flag, version] : {std::pair{"1", "10020000"}, std::pair{"0", "10040000"}}) {
    std::vector<std::string> lines;
    EXPECT_EQ(
        RunVellumctl({"--progress-flag", flag, "--reader-version", version, "--url", SetupUrl()},
                     &lines),
        0)
        << flag;
    ASSERT_GE(lines.size(), 3u) << flag;
    EXPECT_EQ(lines.front(), "OnReaderDownload");
    EXPECT_EQ(lines[lines.size() - 2], "OnDownloadProgress 100");
    EXPECT_EQ(lines.back(), "OnReaderDownloaded 1 0");
  }
  std::vector<std::string> lines;
  EXPECT_EQ(RunVellumctl({"--url", SetupUrl()}, &lines), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"OnReaderDownloaded 1 0"}));
  lines.clear();
  EXPECT_EQ(RunVellumctl({"--get-version"}, &lines), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"10.3"}));
}

}  // namespace
}  // namespace control
