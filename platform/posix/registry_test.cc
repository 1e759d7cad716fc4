// SPDX-License-Identifier: MIT
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

// The key contains backslashes as separators, which the other tests also use to name nested keys.
constexpr char kKey[] = "SOFTWARE\\VellumService";

class RegistryTest : public ::testing::Test {
 protected:
  // Each test gets its own ScopedHome, so the store files it writes start absent and do not leak
  // into the next test.
  testing::ScopedHome home_;
};

TEST_F(RegistryTest, TypedValuesRoundTripWithCaseInsensitiveNames) {
  // The value is 12 bytes taken from an 11-character literal, so it also carries the literal's
  // terminating NUL. It mixes the store's own syntax characters ('=', brackets), line breaks, a
  // control byte and a high byte, all of which must come back unchanged.
  std::string awkward("a=b[c]%\r\n\x01\xff", 12);
  ASSERT_TRUE(WriteRegistryValue(RegistryHive::kLocalMachine, kKey, "BookFolder",
                                 RegistryValue::String(awkward)));
  ASSERT_TRUE(WriteRegistryValue(RegistryHive::kLocalMachine, kKey, "ServerPort",
                                 RegistryValue::Dword(0xdeadbeef)));
  ASSERT_TRUE(WriteRegistryValue(RegistryHive::kLocalMachine, kKey, "Blob",
                                 RegistryValue::Binary(std::string("\0\1\2", 3))));

  // The key is lowercased and has a trailing backslash, and the name is uppercased, so this lookup
  // only succeeds if key and name matching both ignore case and the trailing separator.
  auto folder = ReadRegistryValue(RegistryHive::kLocalMachine, "software\\vellumservice\\",
                                  "BOOKFOLDER");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->type, RegistryType::kString);
  EXPECT_EQ(folder->data, awkward);
  EXPECT_EQ(ReadRegistryValue(RegistryHive::kLocalMachine, kKey, "serverport")->AsDword(),
            0xdeadbeefu);
  EXPECT_EQ(ReadRegistryValue(RegistryHive::kLocalMachine, kKey, "Blob")->data,
            std::string("\0\1\2", 3));
  // Names are listed in the order they were first written and in their original spelling, not in
  // the case used by the lookups.
  EXPECT_EQ(ListRegistryValues(RegistryHive::kLocalMachine, kKey),
            (std::vector<std::string>{"BookFolder", "ServerPort", "Blob"}));
}

TEST_F(RegistryTest, HivesAreSeparateAndUserHiveIsPrivate) {
  // Writing only to the current-user hive checks that the local-machine hive does not see that
  // value.
  ASSERT_TRUE(WriteRegistryValue(RegistryHive::kCurrentUser, "Software\\X", "v",
                                 RegistryValue::Dword(1)));
  EXPECT_FALSE(ReadRegistryValue(RegistryHive::kLocalMachine, "Software\\X", "v"));
  struct stat st{};
  ASSERT_EQ(stat(RegistryStorePath(RegistryHive::kCurrentUser).c_str(), &st), 0);
  // No group or other permission bits may be set on the current-user store file.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(RegistryTest, KeysAndDeletion) {
  EXPECT_FALSE(RegistryKeyExists(RegistryHive::kCurrentUser, "A"));
  // Creating a three-level key also creates its parents, so "a\\b" exists afterwards under any
  // case.
  ASSERT_TRUE(CreateRegistryKey(RegistryHive::kCurrentUser, "A\\B\\C"));
  EXPECT_TRUE(RegistryKeyExists(RegistryHive::kCurrentUser, "a\\b"));
  // "A\\Bx" must not match just because "A\\B" is its prefix.
  EXPECT_FALSE(RegistryKeyExists(RegistryHive::kCurrentUser, "A\\Bx"));
  ASSERT_TRUE(WriteRegistryValue(RegistryHive::kCurrentUser, "A\\B", "n",
                                 RegistryValue::String("x")));
  EXPECT_TRUE(DeleteRegistryValue(RegistryHive::kCurrentUser, "A\\B", "N"));
  // A second delete of the same value reports false, so the result tells whether anything was
  // removed.
  EXPECT_FALSE(DeleteRegistryValue(RegistryHive::kCurrentUser, "A\\B", "N"));
  // Deleting "A" also removes its subkeys, as the check on "A\\B\\C" shows.
  EXPECT_TRUE(DeleteRegistryKey(RegistryHive::kCurrentUser, "A"));
  EXPECT_FALSE(RegistryKeyExists(RegistryHive::kCurrentUser, "A\\B\\C"));
}

TEST_F(RegistryTest, DamagedLinesLoseOnlyThemselves) {
  // A store file whose damaged lines (a bare word, unreadable typed values and an unclosed section
  // header) must not stop "good" from being read.
  testing::WriteTestFile(RegistryStorePath(RegistryHive::kLocalMachine),
                         "[K]\ngood=sz:yes\nbad=dword:12\nnoise\nworse=hex:zz\n[broken\n");
  EXPECT_EQ(ReadRegistryValue(RegistryHive::kLocalMachine, "K", "good")->data, "yes");
  EXPECT_FALSE(ReadRegistryValue(RegistryHive::kLocalMachine, "K", "bad"));
  EXPECT_FALSE(ReadRegistryValue(RegistryHive::kLocalMachine, "K", "worse"));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> writers;
  // Each of 4 threads writes 20 distinct names, so 4 × 20 = 80 names are listed only if no
  // concurrent write dropped another thread's entry.
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 20; ++i)
        WriteRegistryValue(RegistryHive::kCurrentUser, "K",
                           "v" + std::to_string(t) + "_" + std::to_string(i),
                           RegistryValue::Dword(i));
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(ListRegistryValues(RegistryHive::kCurrentUser, "K").size(), 80u);
}

}  // namespace
}  // namespace platform
