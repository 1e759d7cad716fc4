// SPDX-License-Identifier: MIT
// The earlier program's library, laid out at test time: finding the program
// through its file association, the order of data folders and book folders,
// the book list document, and damaged data that must neither crash nor hang.
#include "bookfile/legacy_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/file_routines.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/testing/scoped_home.h"

namespace bookfile {
namespace {

using platform::RegistryHive;
using platform::RegistryValue;
using platform::testing::WriteTestFile;

// Each test lays out the earlier program's files under the home folder that ScopedHome gives it,
// so nothing from one test is seen by another through the file system.
class LegacyLibraryTest : public ::testing::Test {
 protected:
  // Appended with no separator, so home_.path() must end in one; the result has no trailing
  // separator, which LegacyLibrary's constructor requires of its install directory.
  std::string Install() const { return home_.path() + "Old"; }

  // A book folder as the earlier program left it.
  static void WriteBook(const std::string& folder, const std::string& id,
                        const std::string& title) {
    // The scan passes over a folder without this file, and a folder standing at this path does not
    // count either (data/3 in BookFoldersWithoutTheMainPageArePassedOver).
    WriteTestFile(folder + "/_HTML_/Main.kfy", "movie");
    // MMalbum holds the id after 12 leading bytes and is padded with zero bytes to 140, which
    // leaves 128 bytes for the id. For "a0" that is 12 'h', the 2 id bytes and 126 zeros.
    std::string album(12, 'h');
    album += id;
    album.resize(140, '\0');
    WriteTestFile(folder + "/MMalbum", album);
    // Index.dat is written only for a non-empty title, so passing "" leaves the book without one
    // and the scan falls back to the id as its title.
    if (!title.empty())
      WriteTestFile(folder + "/Index.dat", "[S_Chinese]\r\nName=" + title + "\r\n");
  }

  // A new LegacyLibrary is built on each call, so calling this again after the files change gives
  // a fresh scan with no books carried over.
  std::vector<std::string> ScannedIds() const {
    LegacyLibrary library(Install());
    library.ScanLegacyLibrary();
    std::vector<std::string> ids;
    for (const LegacyBook& book : library.books()) ids.push_back(book.id);
    return ids;
  }

  platform::testing::ScopedHome home_;
};

// The cases show that the program name matches in any letter case, that it needs a separator
// before it ("XVellum.exe" and a bare "Vellum.exe" give nothing), and that doubled leading quotes
// are skipped.
TEST(InstallDirectoryFromCommandTest, ReadsTheProgramsFolder) {
  struct Case {
    const char* command;
    const char* directory;
  } cases[] = {
      {"\"/opt/Old Reader/Vellum.exe\" \"%1\"", "/opt/Old Reader"},
      {"  /opt/old/VELLUM.EXE %1", "/opt/old"},
      {"/opt/old/Vellum.exe", "/opt/old"},
      {"\"\"/opt/old/Vellum.exe\"", "/opt/old"},
      {"/opt/old/Other.exe %1", ""},
      {"/opt/old/XVellum.exe", ""},
      {"Vellum.exe", ""},
      {"", ""},
      {"\"   \"", ""},
  };
  // Streaming the command names the failing case in the test output.
  for (const Case& c : cases)
    EXPECT_EQ(InstallDirectoryFromCommand(c.command), c.directory) << c.command;
}

TEST_F(LegacyLibraryTest, FindsTheProgramThroughTheFileAssociation) {
  EXPECT_EQ(FindLegacyInstallDirectory(), "") << "no association";

  // Writes the key's default value, the one with the empty name, which holds the class name or the
  // open command.
  auto write = [](RegistryHive hive, const std::string& key, const std::string& text) {
    ASSERT_TRUE(platform::WriteRegistryValue(hive, key, "", RegistryValue::String(text)));
  };
  // The extension names the class "OldBook.File"; its Shell\Open\command key is still missing, so
  // nothing is found yet.
  write(RegistryHive::kLocalMachine, "SOFTWARE\\Classes\\.bok", "OldBook.File");
  EXPECT_EQ(FindLegacyInstallDirectory(), "") << "no open command";
  write(RegistryHive::kLocalMachine, "SOFTWARE\\Classes\\OldBook.File\\Shell\\Open\\command",
        "\"/opt/machine/Vellum.exe\" \"%1\"");
  EXPECT_EQ(FindLegacyInstallDirectory(), "/opt/machine");

  // The user's classes come first.
  write(RegistryHive::kCurrentUser, "Software\\Classes\\OldBook.File\\Shell\\Open\\command",
        "/home/me/old/Vellum.exe %1");
  // The user's command now wins over the machine's "/opt/machine".
  EXPECT_EQ(FindLegacyInstallDirectory(), "/home/me/old");

  // A command too long for the reader's buffer is not read.
  write(RegistryHive::kCurrentUser, "Software\\Classes\\OldBook.File\\Shell\\Open\\command",
        "/" + std::string(250, 'x') + "/Vellum.exe");
  // The command is "/", 250 'x' and "/Vellum.exe": 262 characters. The result is empty, not the
  // machine's "/opt/machine", so a user value that exists but cannot be read ends the search.
  EXPECT_EQ(FindLegacyInstallDirectory(), "");
  ASSERT_TRUE(platform::WriteRegistryValue(
      RegistryHive::kCurrentUser, "Software\\Classes\\OldBook.File\\Shell\\Open\\command", "",
      RegistryValue::Dword(7)));
  // A DWORD where text is expected also gives empty, again without falling back to the machine's
  // classes.
  EXPECT_EQ(FindLegacyInstallDirectory(), "") << "not a text";
}

TEST_F(LegacyLibraryTest, VisitsDataFoldersAndBookFoldersInOrder) {
  WriteBook(Install() + "/data/0", "a0", "A0");
  WriteBook(Install() + "/data/1", "a1", "A1");
  WriteBook(Install() + "/data/3", "a3", "A3");  // after the gap at 2: never visited
  WriteBook(Install() + "/data2/0", "d2", "D2");
  WriteBook(Install() + "/data1/0", "d1", "D1");
  WriteBook(Install() + "/data19/0", "d19", "D19");
  WriteBook(Install() + "/data11/0", "d11", "D11");
  WriteBook(Install() + "/data59/0", "d59", "D59");
  WriteBook(Install() + "/data6/0", "d6", "D6");
  WriteBook(Install() + "/data7/0", "d7", "D7");
  WriteBook(Install() + "/data8/0", "d8", "D8");  // past the last data folder
  // Data folders come in text order, not numeric order: "data11" and "data19" before "data2", and
  // "data59" before "data6".
  std::vector<std::string> expected = {"a0", "a1", "d1", "d11", "d19", "d2", "d59", "d6", "d7"};
  EXPECT_EQ(ScannedIds(), expected);

  // Without "data6", "data7" is not visited.
  ASSERT_TRUE(common::DeleteTree(Install() + "/data6", true));
  expected = {"a0", "a1", "d1", "d11", "d19", "d2", "d59"};
  EXPECT_EQ(ScannedIds(), expected);
}

TEST_F(LegacyLibraryTest, BookFoldersWithoutTheMainPageArePassedOver) {
  WriteBook(Install() + "/data/0", "first", "");  // no Index.dat: the id is the title
  WriteTestFile(Install() + "/data/1/readme.txt", "not a book");
  WriteBook(Install() + "/data/2", "third", "Third");
  // Main.kfy is made a folder here, so a path that exists but is not a file does not make a book.
  ASSERT_TRUE(common::CreateFolderTree(Install() + "/data/3/_HTML_/Main.kfy"));

  LegacyLibrary library(Install());
  library.ScanLegacyLibrary();
  ASSERT_EQ(library.books().size(), 2u);
  EXPECT_EQ(library.books()[0].id, "first");
  // With no Index.dat the title is the id.
  EXPECT_EQ(library.books()[0].title, "first");
  EXPECT_EQ(library.books()[0].folder, Install() + "/data/0");
  EXPECT_EQ(library.books()[1].title, "Third");
  EXPECT_EQ(library.books()[1].folder, Install() + "/data/2");
}

TEST_F(LegacyLibraryTest, ADataFolderCanKeepItsBooksElsewhere) {
  const std::string elsewhere = home_.path() + "Elsewhere";
  WriteBook(elsewhere + "/0", "moved", "Moved");
  WriteBook(Install() + "/data/0", "here", "Here");
  WriteBook(Install() + "/data1/0", "one", "One");
  // The redirect is an absolute path. The book in data itself ("here") is then not listed, and the
  // section name matches whatever its letter case ("[Common]" here, "[common]" below).
  WriteTestFile(Install() + "/data/BKSPROF.DAT", "[Common]\r\nDataDir=" + elsewhere + "\r\n");
  // An empty DataDir leaves data1 using its own folder, so "one" is still listed.
  WriteTestFile(Install() + "/data1/BKSPROF.DAT", "[common]\r\nDataDir=\r\n");
  std::vector<std::string> expected = {"moved", "one"};
  EXPECT_EQ(ScannedIds(), expected);

  // A relative folder would depend on the current folder: it is not followed.
  WriteTestFile(Install() + "/data/BKSPROF.DAT", "[common]\r\nDataDir=../Elsewhere\r\n");
  expected = {"here", "one"};
  EXPECT_EQ(ScannedIds(), expected);
}

TEST_F(LegacyLibraryTest, TheBookListDocument) {
  LegacyLibrary empty(Install());
  empty.ScanLegacyLibrary();
  EXPECT_FALSE(empty.found());
  // Nothing is on disk yet, so the scan finds no books: found stays false and the document is the
  // bare root.
  EXPECT_EQ(empty.DocumentText(), "<root/>");

  LegacyLibrary none("");
  none.ScanLegacyLibrary();
  EXPECT_FALSE(none.found()) << "no earlier program: no scan";

  // The id and title carry XML special characters. The expected text shows "&" escaped everywhere,
  // "<" escaped in the attribute, while ">" and the double quotes stay literal.
  WriteBook(Install() + "/data/0", "B<1>", "Tom & \"Jerry\"");
  LegacyLibrary library(Install());
  library.ScanLegacyLibrary();
  EXPECT_TRUE(library.found());
  const std::string folder = Install() + "/data/0";
  // Every field other than id, title, description and filePath is fixed text. The description
  // repeats the title, and count, pagecount and page are all 1 for one book.
  EXPECT_EQ(library.DocumentText(),
            "<root><searchinfo count=\"1\" pagecount=\"1\" page=\"1\"/><BookList>"
            "<BookInfo id=\"B&lt;1>\" language=\"cn\"><seriestitle>-</seriestitle>"
            "<title>Tom &amp; \"Jerry\"</title><volume>0</volume><country>China</country>"
            "<author>-</author><issuer>-</issuer><translator>-</translator>"
            "<copyright>-</copyright><description>Tom &amp; \"Jerry\"</description>"
            "<keywords>-</keywords><filePath>" + folder + "</filePath></BookInfo>"
            "</BookList></root>");
}

TEST_F(LegacyLibraryTest, DamagedFilesNeitherCrashNorHang) {
  const std::string data = Install() + "/data/";
  // A title in the earlier program's GBK, one with control bytes, and an id
  // cut in the middle of a character by the 128-byte limit.
  WriteBook(data + "0", "gbk", "\xD6\xD0\xCE\xC4");
  // Control bytes 0x01 and 0x7f are dropped from the title, leaving "abc".
  WriteBook(data + "1", "ctl", "a\x01" "b\x7f" "c");
  {
    // 12 + 127 + 3 = 142 bytes. The 128 bytes read after offset 12 end after the character's first
    // byte, and that lone byte is dropped from the id.
    std::string album(12, 'h');
    album += std::string(127, 'x') + "\xE4\xB8\xAD";  // "中" cut after its first byte
    WriteBook(data + "2", "", "");
    WriteTestFile(data + "2/MMalbum", album);
  }
  // Short and odd album files, a huge title file, a folder and a pipe where
  // files belong.
  WriteBook(data + "3", "", "");
  // Five bytes do not even reach offset 12, so the id is empty. With no Index.dat the title is
  // empty too.
  WriteTestFile(data + "3/MMalbum", "short");
  WriteBook(data + "4", "", "");
  // 300 bytes follow the 12 leading ones, and only 128 are taken as the id.
  WriteTestFile(data + "4/MMalbum", std::string(12, 'h') + std::string(300, 'z'));
  // 5u << 20 is 5,242,880 semicolons. Past the scan's read bound the file counts as missing, and
  // the title falls back to the id.
  WriteTestFile(data + "4/Index.dat",
                "[S_Chinese]\r\nName=huge\r\n" + std::string(5u << 20, ';') + "\r\n");
  WriteBook(data + "5", "", "");
  ASSERT_TRUE(platform::RemoveFile(data + "5/MMalbum"));
  // A folder where MMalbum belongs still gives a listed book, with an empty id.
  ASSERT_TRUE(platform::MakeFolder(data + "5/MMalbum"));
  WriteBook(data + "6", "", "");
  ASSERT_TRUE(platform::RemoveFile(data + "6/MMalbum"));
  // Opening a FIFO to read it waits for a writer that never comes, so these two catch a scan that
  // would block. The book is still listed, with an empty id.
  ASSERT_EQ(mkfifo((data + "6/MMalbum").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((data + "6/Index.dat").c_str(), 0600), 0);
  // data/7 is not a folder, so the numbered book folders end at 6, which makes 7 books.
  ASSERT_EQ(mkfifo((data + "7").c_str(), 0600), 0);  // not a folder: the scan ends here

  LegacyLibrary library(Install());
  library.ScanLegacyLibrary();
  ASSERT_EQ(library.books().size(), 7u);
  const auto& books = library.books();
  EXPECT_EQ(books[0].title, platform::ConvertCodePage("\xE4\xB8\xAD\xE6\x96\x87",
                                                      platform::kCodePageUtf8,
                                                      platform::SystemCodePage()))
      << "GBK read as such";
  EXPECT_EQ(books[1].title, "abc");
  EXPECT_EQ(books[2].id, std::string(127, 'x')) << "128 bytes, the cut character dropped";
  EXPECT_EQ(books[3].id, "");
  EXPECT_EQ(books[3].title, "");
  EXPECT_EQ(books[4].id, std::string(128, 'z'));
  EXPECT_EQ(books[4].title, books[4].id) << "a title file too large to read counts as missing";
  EXPECT_EQ(books[5].id, "");
  EXPECT_EQ(books[6].id, "");
  EXPECT_TRUE(library.found());
  // The count attribute follows the number of books, seven here, not a fixed 1.
  EXPECT_NE(library.DocumentText().find("count=\"7\""), std::string::npos);
}

}  // namespace
}  // namespace bookfile
