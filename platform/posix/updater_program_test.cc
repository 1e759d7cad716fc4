// SPDX-License-Identifier: MIT
#include "platform/updater_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

// The record a stand-in updater writes, once it has finished writing it.
std::optional<std::string> AwaitRecord(const std::string& path) {
  // Polls every 20 ms for up to 20 seconds; a record counts only once it ends with "end", because
  // the script's redirection creates the file before printf has finished writing it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::optional<std::string> text = ReadWholeFile(path);
    if (text && text->ends_with("end\n")) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

TEST(UpdaterProgramTest, RunsTheHostOfTheInstallDirectoryOnTheLibraryWithoutAShell) {
  testing::ScopedHome home;
  // The install folder's name holds a blank, a semicolon and "$(x)", which a shell would split or
  // expand.
  const std::string install = home.path() + "Program Files; $(x)/";
  const std::string record = home.path() + "record.txt";
  std::string error;
  EXPECT_FALSE(StartUpdaterEntry(install, "UpdateNow", "x", &error));
  // With nothing installed, the start fails and the error names the missing updater path.
  EXPECT_NE(error.find(UpdaterProgramPath(install)), std::string::npos) << error;
  testing::WriteTestFile(UpdaterProgramPath(install), "library");
  EXPECT_FALSE(StartUpdaterEntry(install, "UpdateNow", "x", &error)) << "no host";

  // The host is a script that writes its own path, then each argument on its own line, then "end".
  testing::WriteTestFile(LibraryHostPath(install),
                         "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" end > '" + record + "'\n");
  ASSERT_EQ(chmod(LibraryHostPath(install).c_str(), 0755), 0);
  const std::string argument = "/dir with blanks/$(touch pwned)`id`;*";
  ASSERT_TRUE(StartUpdaterEntry(install, "UpdateNow", argument, &error)) << error;
  // The host gets one argument: the quoted library path, a comma, the entry name and the argument,
  // joined by blanks, with the argument unchanged.
  EXPECT_EQ(AwaitRecord(record), LibraryHostPath(install) + "\n\"" + UpdaterProgramPath(install) +
                                     "\", UpdateNow " + argument + "\nend\n");
  // No "pwned" file in the home or working folder shows that "$(touch pwned)" was never run.
  EXPECT_EQ(GetPathKind(home.path() + "pwned"), PathKind::kMissing);
  EXPECT_EQ(GetPathKind("pwned"), PathKind::kMissing);
}

}  // namespace
}  // namespace platform
