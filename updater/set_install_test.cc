// SPDX-License-Identifier: MIT
#include "updater/set_install.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/testing/versioned_file.h"
#include "updater/file_digest.h"
#include "updater/testing/update_fixture.h"
#include "updater/update_records.h"

namespace updater {
namespace {

using platform::FileVersion;
using platform::testing::VersionedFileBytes;
using testing::UpdateFixture;

// Version 10.0.0.<build>, so only the build number decides which copy is newer.
std::string Program(uint16_t build, const std::string& payload) {
  return VersionedFileBytes(FileVersion{10, 0, 0, build}, payload);
}

// Stages `bytes` as `name` with its digest recorded, as a check does.
void Stage(const UpdateFixture& f, const std::string& name, const std::string& bytes) {
  // Written into the staging folder, then its SHA-256 and length recorded under the same name, the
  // pair Prepare later compares.
  f.Write("Updater/" + name, bytes);
  StagedDigests digests = ReadStagedDigests(f.program_directory());
  auto check = CheckFile(f.Path("Updater/" + name));
  digests[name] = {check->sha256, check->length};
  WriteStagedDigests(f.program_directory(), digests);
}

// The layout of the newer-or-unversioned rule: a newer program, an older one,
// a data file over a newer-dated one, a new file in a new sub-folder.
void LayOut(const UpdateFixture& f) {
  f.Write("VelReader", Program(2, "installed reader"));
  f.Write("VelHelper", Program(5, "installed helper"));
  f.Write("movie.swf", "installed movie");
  Stage(f, "VelReader", Program(3, "new reader"));
  Stage(f, "VelHelper", Program(4, "older helper"));
  Stage(f, "movie.swf", "staged movie");
  Stage(f, "Pages/en/shelf.html", "new page");
}

TEST(SetInstallTest, NewerAndUnversionedFilesReplaceTheInstalledOnesAsOneSet) {
  UpdateFixture f;
  LayOut(f);
  ASSERT_EQ(InstallStagedFiles(f.program_directory()), InstallOutcome::kInstalled) << f.Log();
  // VelHelper keeps its installed build 5, since the staged build 4 is older; the other three take
  // the staged bytes.
  const std::map<std::string, std::string> installed = {
      {"Pages/en/shelf.html", "new page"},
      {"VelHelper", Program(5, "installed helper")},
      {"VelReader", Program(3, "new reader")},
      {"movie.swf", "staged movie"}};
  auto files = f.ProgramFiles();
  // The replaced reader's copy stays beside it until ConfirmInstall.
  EXPECT_EQ(files.count("VelReader.kesupdate-old"), 1u) << "kept until confirmed";
  ConfirmInstall(f.program_directory());
  EXPECT_EQ(f.ProgramFiles(), installed);
  EXPECT_TRUE(f.StagedFiles().empty()) << "installed and older staged copies are gone";
  EXPECT_TRUE(platform::IsExecutableFile(f.Path("VelReader")));
  EXPECT_FALSE(platform::IsExecutableFile(f.Path("movie.swf")));
  EXPECT_TRUE(ReadStagedDigests(f.program_directory()).empty());
  // The staging folder is empty now, so a second install finds nothing.
  EXPECT_EQ(InstallStagedFiles(f.program_directory()), InstallOutcome::kNothing);
}

TEST(SetInstallTest, ARollBackBringsEveryPreviousFileBackAndKeepsTheStagedOnes) {
  UpdateFixture f;
  LayOut(f);
  // Made executable first, so the check below shows that the restored copy keeps its mode.
  ASSERT_TRUE(platform::SetFileExecutable(f.Path("VelReader"), true));
  auto before = f.ProgramFiles();
  ASSERT_EQ(InstallStagedFiles(f.program_directory()), InstallOutcome::kInstalled);
  RollBackInstall(f.program_directory());
  // Equal maps also prove that the Pages file the install added was removed.
  EXPECT_EQ(f.ProgramFiles(), before);
  EXPECT_TRUE(platform::IsExecutableFile(f.Path("VelReader"))) << "the program still starts";
  EXPECT_FALSE(platform::IsExecutableFile(f.Path("movie.swf")));
  EXPECT_EQ(f.StagedFiles().count("VelReader"), 1u) << "offered again by the next check";
}

TEST(SetInstallTest, AStagedFileChangedSinceStagingInstallsNothing) {
  UpdateFixture f;
  LayOut(f);
  // movie.swf no longer matches its recorded digest and "unlisted" has none; either alone makes
  // Prepare refuse, and the roll-back leaves the program files as they were.
  f.Write("Updater/movie.swf", "tampered movie");
  f.Write("Updater/unlisted", "never staged by a check");
  auto before = f.ProgramFiles();
  EXPECT_EQ(InstallStagedFiles(f.program_directory()), InstallOutcome::kFailed);
  EXPECT_EQ(f.ProgramFiles(), before);
  EXPECT_NE(f.Log().find("does not match the digest"), std::string::npos) << f.Log();
}

}  // namespace
}  // namespace updater
