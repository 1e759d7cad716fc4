// SPDX-License-Identifier: MIT
#include "control/installed_reader.h"

#include <gtest/gtest.h>

#include "control/classes_root.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/versioned_file.h"

namespace control {
namespace {

using platform::RegistryValue;
using platform::testing::VersionedFileBytes;
using platform::testing::WriteTestFile;

// Checks ReaderDirectoryFromCommand against a table of open commands. It then walks one home
// through several registration and install states, checking FindInstalledReader and
// InstalledReaderVersion after each change. The table covers quoted, unquoted, blank-led and
// argument-quoted commands, plus two that give an empty folder. The fixture registers through
// WriteClassesValue and builds program paths from the ScopedHome's path.
TEST(ReaderDirectoryFromCommandTest, CutsTheProgramOffTheOpenCommand) {
  struct Case {
    const char* command;
    const char* program;
    const char* directory;
  };
  const Case cases[] = {
      {"\"/opt/vellum/VelReader.exe\" %1", kReaderProgramName, "/opt/vellum"},
      {"  \"/opt/vellum/VelReader.exe\" \"%1\"", kReaderProgramName, "/opt/vellum"},
      {"/opt/vellum/VelReader.exe %1", kReaderProgramName, "/opt/vellum"},
      {"\"/old/Vellum.exe\" %1", kEarlierProgramName, "/old"},
      {"\"/VelReader.exe\"", kReaderProgramName, ""},
      {"", kReaderProgramName, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReaderDirectoryFromCommand(c.command, c.program), c.directory) << c.command;
}

// Register writes the two keys that FindInstalledReader reads: the type's default naming the
// class, and the class's quoted open command followed by %1.
class InstalledReaderTest : public ::testing::Test {
 protected:
  // Registers `program` for the file type `type` through class `name`.
  void Register(const std::string& type, const std::string& name, const std::string& program) {
    ASSERT_TRUE(WriteClassesValue(type, "", RegistryValue::String(name)));
    ASSERT_TRUE(WriteClassesValue(name + "\\Shell\\Open\\command", "",
                                  RegistryValue::String("\"" + program + "\" %1")));
  }
  std::string Dir(const std::string& name) { return home_.path() + name; }

  platform::testing::ScopedHome home_;
};

TEST_F(InstalledReaderTest, VersionFollowsWhatIsRegisteredAndInstalled) {
  EXPECT_EQ(InstalledReaderVersion(), "0");  // nothing registered

  Register(".Bok", "Old.Book", Dir("old") + "/Vellum.exe");
  EXPECT_EQ(FindInstalledReader().directory, Dir("old"));
  EXPECT_TRUE(FindInstalledReader().earlier_format);
  EXPECT_EQ(InstalledReaderVersion(), "0");  // no OTHERS.DAT
  WriteTestFile(Dir("old") + "/OTHERS.DAT", "[common]\nnVersion=9.5\n");
  // The text of nVersion under [common] is returned as it stands.
  EXPECT_EQ(InstalledReaderVersion(), "9.5");

  // The current type wins over the earlier one.
  Register(".Vellum", "Vellum.Document", Dir("reader") + "/VelReader.exe");
  EXPECT_FALSE(FindInstalledReader().earlier_format);
  EXPECT_EQ(InstalledReaderVersion(), "0");  // registered, not installed
  WriteTestFile(Dir("reader") + "/VelShelf.exe", VersionedFileBytes({10, 1, 5, 7}));
  EXPECT_EQ(InstalledReaderVersion(), "10.1");  // the shelf beside it
  // A reader file now exists, so it is chosen over the shelf even though it has no version data.
  WriteTestFile(Dir("reader") + "/VelReader.exe", "no version information");
  EXPECT_EQ(InstalledReaderVersion(), "10.2");
  WriteTestFile(Dir("reader") + "/VelReader.exe", VersionedFileBytes({11, 4, 0, 0}));
  EXPECT_EQ(InstalledReaderVersion(), "11.4");
  // 11 * 1000000 + 4 * 10000 + 0 * 100 + 0 = 11040000.
  EXPECT_EQ(ProgramVersionNumber(Dir("reader") + "/VelReader.exe"), 11040000u);
}

}  // namespace
}  // namespace control
