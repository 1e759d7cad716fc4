// SPDX-License-Identifier: MIT
#include "platform/file_version.h"

#include <gtest/gtest.h>

#include "platform/module.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/versioned_file.h"

namespace platform {
namespace {

// The expected text comes from the build's VELLUM_PROJECT_VERSION. Reading the module's own file
// from disk must give the same version as the loaded note.
TEST(FileVersionTest, TheBuildStampsTheProjectVersion) {
  auto own = ModuleVersion();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->Text(), VELLUM_PROJECT_VERSION);
  EXPECT_EQ(ReadFileVersion(ModulePath()), own);
}

TEST(FileVersionTest, NumberWeighsThePartsByHundreds) {
  EXPECT_EQ((FileVersion{10, 2, 1, 1}.Number()), 10020101u);
  EXPECT_EQ((FileVersion{1, 0, 0, 0}.Number()), 1000000u);
  // The first part is not capped, so 65535.0.0.0 still ranks above 4294.99.99.99.
  EXPECT_GT((FileVersion{65535, 0, 0, 0}.Number()), (FileVersion{4294, 99, 99, 99}.Number()));
  EXPECT_EQ((FileVersion{10, 0, 0, 1}.Text()), "10.0.0.1");
}

TEST(FileVersionTest, ReadsTheVersionOfAnotherFile) {
  testing::ScopedHome home;
  std::string path = home.path() + "KesUpdate.dll";
  // The second version uses the largest value each 16-bit part can hold.
  for (FileVersion v : {FileVersion{1, 2, 3, 4}, FileVersion{65535, 0, 99, 65535}}) {
    testing::WriteTestFile(path, testing::VersionedFileBytes(v, "payload"));
    EXPECT_EQ(ReadFileVersion(path), v);
  }
}

TEST(FileVersionTest, FilesWithoutAVersionGiveNone) {
  testing::ScopedHome home;
  std::string path = home.path() + "file";
  std::string good = testing::VersionedFileBytes({1, 2, 3, 4});
  std::string huge_name = good;
  // Each copy changes header bytes of a valid file at fixed offsets. These copies, the
  // truncations, an empty file and plain text must all give no version.
  huge_name[64] = '\xff';
  huge_name[67] = '\x7f';
  std::string wrong_owner = good;
  wrong_owner[76] = 'X';
  std::string sections_out_of_file = good;
  sections_out_of_file[45] = '\x7f';
  for (const std::string& bytes :
       {std::string(), std::string("not an ELF file at all, just text"), good.substr(0, 90),
        good.substr(0, 120), huge_name, wrong_owner, sections_out_of_file}) {
    testing::WriteTestFile(path, bytes);
    EXPECT_EQ(ReadFileVersion(path), std::nullopt);
  }
  EXPECT_EQ(ReadFileVersion(home.path() + "missing"), std::nullopt);
  // A folder is not a regular file, so it also gives no version.
  EXPECT_EQ(ReadFileVersion(home.path()), std::nullopt);
}

}  // namespace
}  // namespace platform
