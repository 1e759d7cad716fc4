// SPDX-License-Identifier: MIT
// The update list's texts and numbers: versions, the list's elements, dates,
// file names and the library host's parameter text.
#include "updater/update_list.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/versioned_file.h"
#include "updater/run_dll_parameters.h"
#include "updater/update_file_name.h"
#include "updater/update_numbers.h"

namespace updater {
namespace {

// Traced: "1.100" is (1 * 100 + 100) * 10000 = 2000000, the minor part carrying into the major;
// "x.y" has a dot but no digits, so every part is 0; "10" has no dot and gives -1.
TEST(UpdateListTest, VersionTextsBecomeOneNumber) {
  struct Case {
    const char* text;
    int64_t number;
  } cases[] = {
      {"10", -1},           {"", -1},
      {"10.2", 10020000},   {"10.2.1", 10020100},
      {"1.2.3.4", 1020304}, {"1.2.3.4.5", 1020304},
      {" +1.-2", 980000},   {"1.100", 2000000},
      {"x.y", 0},           {"10.0.0.2beta", 10000002},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionTextNumber(c.text), c.number) << c.text;
}

// The home directory itself exists but is not a file, so it gives -1 like a missing path; the
// plain file has no version information.
TEST(UpdateListTest, FileVersionsOfMissingFoldersAndUnversionedFilesAreMinusOne) {
  platform::testing::ScopedHome home;
  platform::testing::WriteTestFile(home.path() + "plain", "text");
  platform::testing::WriteTestFile(
      home.path() + "program",
      platform::testing::VersionedFileBytes(platform::FileVersion{10, 2, 3, 4}));
  EXPECT_EQ(FileVersionNumber(home.path() + "missing"), -1);
  EXPECT_EQ(FileVersionNumber(home.path()), -1);
  EXPECT_EQ(FileVersionNumber(home.path() + "plain"), -1);
  EXPECT_EQ(FileVersionNumber(home.path() + "program"), 10020304);
}

// The first two Catalogues hold the same values with their children in opposite order, and the
// second writes CheckSum as -1; the Other element is skipped despite its FileName, as is the
// Catalogue without one, which leaves three entries.
TEST(UpdateListTest, CataloguesAreReadWhateverTheOrderOfTheirChildren) {
  const std::string text =
      "<root><Serial>42</Serial><Expires>2030-06-01T12:00:00Z</Expires>"
      "<Catalogue><FileName>A.dll</FileName><URL>http://h/a</URL><Version>1.2</Version>"
      "<LastUpdate>2026-01-02</LastUpdate><CheckSum>4294967295</CheckSum><RunType>3</RunType>"
      "<FileType>1</FileType><Sha256>" + std::string(64, 'A') + "</Sha256><Length>12</Length>"
      "</Catalogue>"
      "<Other><FileName>skipped</FileName></Other>"
      "<Catalogue><Length>12</Length><Sha256>" + std::string(64, 'A') + "</Sha256>"
      "<FileType>1</FileType><RunType>3</RunType><CheckSum>-1</CheckSum>"
      "<LastUpdate>2026-01-02</LastUpdate><Version>1.2</Version><URL>http://h/a</URL>"
      "<FileName>A.dll</FileName></Catalogue>"
      "<Catalogue><URL>http://h/nameless</URL></Catalogue>"
      "<Catalogue><FileName>B</FileName><Sha256>short</Sha256><Length>-5</Length></Catalogue>"
      "</root>";
  auto list = ParseUpdateList(text);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->serial, 42u);
  EXPECT_EQ(list->expires, ParseUtcTime("2030-06-01T12:00:00Z"));
  ASSERT_EQ(list->catalogues.size(), 3u) << "a Catalogue without FileName is skipped";
  for (int i = 0; i < 2; ++i) {
    const UpdateEntry& e = list->catalogues[i];
    EXPECT_EQ(e.name, "A.dll");
    EXPECT_EQ(e.url, "http://h/a");
    EXPECT_EQ(e.version, "1.2");
    EXPECT_EQ(e.last_update, "2026-01-02");
    EXPECT_EQ(e.checksum, 4294967295u) << "unsigned and signed forms are one checksum";
    EXPECT_EQ(e.run_type, 3);
    EXPECT_EQ(e.file_type, 1);
    EXPECT_EQ(e.sha256, std::string(64, 'a'));
    EXPECT_EQ(e.length, 12u);
  }
  // B's Sha256 is not 64 hex digits and its Length carries a sign, so both read as absent.
  const UpdateEntry& b = list->catalogues[2];
  EXPECT_EQ(b.file_type, 0) << "not taken over from another Catalogue";
  EXPECT_EQ(b.sha256, "");
  EXPECT_FALSE(b.length);
  // Both are refused: one does not load as XML, and the other has no top-level root.
  EXPECT_FALSE(ParseUpdateList("not xml"));
  EXPECT_FALSE(ParseUpdateList("<list><Catalogue/></list>"));
}

// The boundaries: an equal serial passes, a higher accepted serial refuses, an expiry equal to now
// refuses, and a missing expiry or serial refuses whatever the other fields hold.
TEST(UpdateListTest, OldExpiredAndIncompleteListsAreRefused) {
  UpdateList list;
  list.serial = 7;
  list.expires = 1000;
  EXPECT_EQ(ListRefusal(list, std::nullopt, 999), "");
  EXPECT_EQ(ListRefusal(list, 7u, 999), "") << "the same list again";
  EXPECT_NE(ListRefusal(list, 8u, 999), "");
  EXPECT_NE(ListRefusal(list, std::nullopt, 1000), "");
  list.expires.reset();
  EXPECT_NE(ListRefusal(list, std::nullopt, 0), "");
  list.expires = 1000;
  list.serial.reset();
  EXPECT_NE(ListRefusal(list, std::nullopt, 0), "");
}

// "2026-02-30" has the right shape but no such day, and "2026-01-02 25:00" fails the hour range;
// the timed cases add 10 h 30 min (37800 s), and then 15 s, to the day.
TEST(UpdateListTest, LastUpdateTextsAreReadAsUtc) {
  const std::time_t day = 1767312000;  // 2026-01-02T00:00:00Z
  struct Case {
    const char* text;
    std::optional<std::time_t> when;
  } cases[] = {
      {"2026-01-02", day},
      {"2026/01/02 10:30", day + 10 * 3600 + 30 * 60},
      {"01/02/2026 10:30:15", day + 10 * 3600 + 30 * 60 + 15},
      {"2026-01-02T10:30:15Z", day + 10 * 3600 + 30 * 60 + 15},
      {"2026-02-30", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"2026-01-02 25:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLastUpdate(c.text), c.when) << c.text;
}

// "a..b" passes because only whole "." or ".." parts are refused; "VelShelf.kesupdate-old" passes
// every other check, so it is refused as one of the updater's working names.
TEST(UpdateListTest, OnlyNamesInsideTheProgramDirectoryAreWritten) {
  for (const char* name : {"VelShelf", "Data\\Movie.swf", "Pages/shelf.html", "a..b"})
    EXPECT_EQ(UnsafeFileNameReason(name), "") << name;
  for (const char* name : {"", "\\Windows\\x", "/etc/passwd", "..\\x", "Data\\..\\..\\x", "C:x",
                           "VelShelf:stream", "a\\\\b", "a\\.\\b", "a\nb",
                           "VelShelf.kesupdate-old"})
    EXPECT_NE(UnsafeFileNameReason(name), "") << name;
}

// The cases expect a quoted library path that may hold blanks, a comma or blanks after the
// library, blanks trimmed around the argument, and an empty argument when none follows; an
// unclosed quote or a missing entry is refused.
TEST(UpdateListTest, TheLibraryHostsParameterTextIsCutLikeTheSystemHosts) {
  struct Case {
    const char* text;
    const char* library;
    const char* entry;
    const char* argument;
  } cases[] = {
      {"\"/opt/Vellum 10/KesUpdate.dll\", UpdateNow /opt/Vellum 10", "/opt/Vellum 10/KesUpdate.dll",
       "UpdateNow", "/opt/Vellum 10"},
      {"/opt/v/KesUpdate.dll,BeginToCheckNewVersion  /opt/v", "/opt/v/KesUpdate.dll",
       "BeginToCheckNewVersion", "/opt/v"},
      {"lib.dll Entry", "lib.dll", "Entry", ""},
  };
  for (const Case& c : cases) {
    auto p = ParseRunDllParameters(c.text);
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(p->library, c.library);
    EXPECT_EQ(p->entry, c.entry);
    EXPECT_EQ(p->argument, c.argument);
  }
  for (const char* bad : {"", "   ", "\"unclosed", "\"lib.dll\","})
    EXPECT_FALSE(ParseRunDllParameters(bad)) << bad;
}

}  // namespace
}  // namespace updater
