// SPDX-License-Identifier: MIT
#include "bookfile/book_container.h"

#include <gtest/gtest.h>

#include "bookfile/cover_image.h"
#include "bookfile/testing/sample_book.h"
#include "common/codecs.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"
#include "tools/crc32.h"

namespace bookfile {
namespace {

using platform::testing::ScopedHome;
using platform::testing::WriteTestFile;
using testing::SampleBook;
using testing::SampleCover;
using testing::WriteSampleBook;
using Variant = BookContainer::Variant;

// Substring check used by the assertions below; it is true for an empty `part`, so only non-empty
// markers are passed to it.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Reader round trip: packs SampleBook, opens it, checks the header fields, the trimmed stored
// header, the file list and ReadFile, and then checks that the reader wrote no images below the
// home folder.
TEST(BookContainerTest, ReaderOpensHeaderFilesAndImages) {
  ScopedHome home;
  const std::string path = home.path() + "book.vellum";
  std::string bytes = tools::PackBook(SampleBook());
  WriteTestFile(path, bytes);

  BookContainer book(Variant::kReader);
  ASSERT_TRUE(book.Open(path, home.path())) << book.error();
  const BookHeader& h = book.header();
  EXPECT_EQ(h.path, path);
  EXPECT_EQ(h.file_length, static_cast<int64_t>(bytes.size()));
  // The header ends at the first zero byte and the data area starts four bytes after that byte, so
  // data_offset is the header length plus 4; a 100-byte header gives 104.
  EXPECT_EQ(h.data_offset, static_cast<int64_t>(bytes.find('\0')) + 4);
  EXPECT_EQ(h.header_text, bytes.substr(0, bytes.find('\0')));
  EXPECT_EQ(h.id, "B-0001");
  EXPECT_EQ(h.version, "1.0");
  EXPECT_EQ(h.default_category_id, "c-novels");
  EXPECT_FALSE(h.stream_flag) << "the reader does not read StreamFlag";
  // The checksum must equal the CRC-32 of every byte from data_offset to the end of the file.
  EXPECT_EQ(h.data_checksum, tools::Crc32(std::string_view(bytes).substr(h.data_offset)));
  EXPECT_EQ(h.contents_source, "Contents.xml");
  EXPECT_EQ(h.language, "cn");
  EXPECT_EQ(h.title, "Title B-0001");
  EXPECT_EQ(h.author, "Author & Co");
  EXPECT_EQ(h.issuer, "Issuer <Press>");
  EXPECT_EQ(h.description, "About \"it\"");
  // rfind with start position 0 can only match at the start, so this checks that category_document
  // begins with the XML declaration, CR LF and the Category element.
  EXPECT_EQ(h.category_document.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Category", 0),
            0u)
      << h.category_document;
  EXPECT_TRUE(Contains(h.category_document, "c-novels"));
  EXPECT_EQ(common::DecodeBase64(h.spine), SampleCover("cn", "spine1"));
  EXPECT_EQ(common::DecodeBase64(h.thumbnail), SampleCover("cn", "thumb"));
  EXPECT_FALSE(h.index_text.empty());

  // The test expects index, display, spine1 and Contents to be gone from stored_header, while the
  // root, its DefaultLanguage, the bookinfo, the title and category ids stay.
  for (const char* gone : {"<index", "<display", "<spine1", "<Contents"})
    EXPECT_FALSE(Contains(h.stored_header, gone)) << gone;
  for (const char* kept : {"<archive", "DefaultLanguage=\"cn\"", "<bookinfo", "<title>", "c-root"})
    EXPECT_TRUE(Contains(h.stored_header, kept)) << kept;

  ASSERT_TRUE(book.ReadFileList());
  ASSERT_EQ(h.files.size(), 3u);
  // List names keep the "\\" separator as the file list writes it.
  EXPECT_EQ(h.files[1].name, "Pages\\p1.txt");
  EXPECT_EQ(book.ReadFile("Pages\\p1.txt"), "page one");
  // FindFile ignores case and takes "/" as "\\", so these spellings reach the same entries as the
  // stored names.
  EXPECT_EQ(book.ReadFile("pages/P1.TXT"), "page one");
  EXPECT_EQ(book.ReadFile("PAGES/images\\Pic.bin"), std::string("\0\1\2\3", 4));
  // A name that is not in the list gives std::nullopt rather than an empty string.
  EXPECT_EQ(book.ReadFile("Pages\\missing.txt"), std::nullopt);

  // The reader writes no images.
  EXPECT_EQ(platform::GetPathKind(home.path() + "UserData"), platform::PathKind::kMissing);
}

TEST(BookContainerTest, QuotedAndRelativePathsAreTakenFromTheProgramDirectory) {
  ScopedHome home;
  WriteSampleBook(home.path() + "Books/book.vellum", SampleBook());
  BookContainer book(Variant::kReader);
  ASSERT_TRUE(book.Open("\"Books/book.vellum\"", home.path())) << book.error();
  EXPECT_EQ(book.header().path, home.path() + "Books/book.vellum");
}

// Two languages, "cn" then "en": the header fields come from the first bookinfo only. The shelf
// still saves the covers of each language that has no spine yet. "en" carries only spine1 and
// backcover, so no "en" thumb file is written.
TEST(BookContainerTest, ShelfTakesTheFirstLanguageAndSavesEveryLanguagesImages) {
  ScopedHome home;
  tools::BookPackage pkg = SampleBook();
  tools::PackedBookInfo en = pkg.bookinfos[0];
  en.language = "en";
  en.title = "English title";
  en.category_xml = "<Category name=\"Other\" id=\"c-other\" type=\"\"/>";
  en.covers.clear();
  en.covers["spine1"] = SampleCover("en", "spine1");
  en.covers["backcover"] = SampleCover("en", "backcover");
  pkg.bookinfos.push_back(en);
  WriteSampleBook(home.path() + "two.vellum", pkg);

  BookContainer book(Variant::kShelf);
  ASSERT_TRUE(book.Open(home.path() + "two.vellum", home.path())) << book.error();
  const BookHeader& h = book.header();
  EXPECT_TRUE(h.stream_flag);
  EXPECT_EQ(h.language, "cn");
  EXPECT_EQ(h.title, "Title B-0001");
  EXPECT_TRUE(Contains(h.category_document, "c-novels"));
  EXPECT_FALSE(Contains(h.category_document, "c-other"));

  for (const char* kind : {"spine1", "thumb", "frontcover", "backcover"})
    EXPECT_EQ(platform::ReadWholeFile(CoverImagePath(home.path(), "cn", kind, "B-0001")),
              SampleCover("cn", kind))
        << kind;
  EXPECT_EQ(platform::ReadWholeFile(CoverImagePath(home.path(), "en", "spine1", "B-0001")),
            SampleCover("en", "spine1"));
  EXPECT_EQ(platform::ReadWholeFile(CoverImagePath(home.path(), "en", "backcover", "B-0001")),
            SampleCover("en", "backcover"));
  EXPECT_FALSE(HasCoverImage(home.path(), "en", "thumb", "B-0001"));
}

// An existing "cn" spine1 makes the shelf skip that language: the old spine bytes stay, and no
// thumb is written either.
TEST(BookContainerTest, ALanguageWithASpineKeepsItsImages) {
  ScopedHome home;
  ASSERT_TRUE(SaveImage(home.path(), common::EncodeBase64("old spine"), "cn", "spine1", "B-0001"));
  WriteSampleBook(home.path() + "book.vellum", SampleBook());
  BookContainer book(Variant::kShelf);
  ASSERT_TRUE(book.Open(home.path() + "book.vellum", home.path()));
  EXPECT_EQ(platform::ReadWholeFile(CoverImagePath(home.path(), "cn", "spine1", "B-0001")),
            "old spine");
  EXPECT_FALSE(HasCoverImage(home.path(), "cn", "thumb", "B-0001"));
}

// An empty file-list text gives a header without `index`. Open still succeeds, the display and
// Contents parts are still removed, and ReadFileList fails, so every ReadFile gives nullopt.
TEST(BookContainerTest, HeaderWithoutIndexStillOpens) {
  ScopedHome home;
  WriteTestFile(home.path() + "noindex.vellum",
                tools::AssembleContainer(SampleBook(), "", "data"));
  BookContainer book(Variant::kShelf);
  ASSERT_TRUE(book.Open(home.path() + "noindex.vellum", home.path())) << book.error();
  EXPECT_TRUE(book.header().index_text.empty());
  EXPECT_FALSE(Contains(book.header().stored_header, "<display"));
  EXPECT_FALSE(Contains(book.header().stored_header, "<Contents"));
  EXPECT_TRUE(Contains(book.header().stored_header, "<title>"));
  EXPECT_FALSE(book.ReadFileList());
  EXPECT_EQ(book.ReadFile("Contents.xml"), std::nullopt);
}

// ParseHeader runs on its own, with no file. Index, header, Contents and display are each
// repeated: the first index and the first Contents supply the values, every copy leaves
// stored_header, and text inside an XML comment is kept.
TEST(BookContainerTest, RepeatedPartsAllLeaveTheStoredHeader) {
  BookContainer book(Variant::kShelf);
  ASSERT_TRUE(book.ParseHeader(
      "<archive id=\"b\"><index>Zmlyc3Q=</index><header><Contents src=\"a\"/>"
      "<bookinfo language=\"cn\"><display/><display/></bookinfo><Contents src=\"b\"/></header>"
      "<header><Contents src=\"c\"/><bookinfo><display/></bookinfo></header>"
      "<index>c2Vjb25k</index><!-- <index> in a comment stays --></archive>",
      ""));
  // The first index's text is kept; the second one, later in the root, is ignored.
  EXPECT_EQ(book.header().index_text, "Zmlyc3Q=");
  EXPECT_EQ(book.header().contents_source, "a");
  const std::string& stored = book.header().stored_header;
  for (const char* gone : {"</index>", "<display", "<Contents"})
    EXPECT_FALSE(Contains(stored, gone)) << gone << " in " << stored;
  EXPECT_TRUE(Contains(stored, "<!-- <index> in a comment stays -->")) << stored;
}

// Without a zero byte the whole file is the header. The file list still decodes, but its entries
// cannot be read.
TEST(BookContainerTest, AFileWithoutZeroByteIsAllHeader) {
  ScopedHome home;
  std::string bytes = tools::PackBook(SampleBook());
  std::string header = bytes.substr(0, bytes.find('\0'));
  WriteTestFile(home.path() + "header-only.vellum", header);
  BookContainer book(Variant::kReader);
  ASSERT_TRUE(book.Open(home.path() + "header-only.vellum", "")) << book.error();
  // data_offset is still the header length plus 4; for a 100-byte file that is 104, four bytes
  // past the end, so no entry lies inside the data area.
  EXPECT_EQ(book.header().data_offset, static_cast<int64_t>(header.size()) + 4);
  ASSERT_TRUE(book.ReadFileList());
  EXPECT_EQ(book.ReadFile("Pages\\p1.txt"), std::nullopt);
}

// Each malformed container must be refused by both variants, with a non-empty error. The cases
// cover an empty file, a zero byte first, text that is not XML, an unclosed or doubled root, and
// ids or languages that are not plain names.
TEST(BookContainerTest, HostileContainersAreRejected) {
  ScopedHome home;
  std::string good = tools::PackBook(SampleBook());
  std::string header = good.substr(0, good.find('\0'));
  auto with_id = [](const std::string& id) { return tools::PackBook(SampleBook(id)); };
  tools::BookPackage bad_language = SampleBook();
  // Only the second bookinfo gets the path-like language while the first stays valid, so the check
  // must cover every bookinfo, not just the chosen one.
  bad_language.bookinfos.push_back(bad_language.bookinfos[0]);
  bad_language.bookinfos[1].language = "../../etc";

  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"zero byte first", std::string(1, '\0') + good},
      {"not xml", "just some text\0\0\0\0data"},
      {"unclosed root", header.substr(0, header.rfind("</archive>")) + std::string(4, '\0')},
      {"two roots", header + "<archive id=\"x\"/>" + std::string(4, '\0')},
      {"missing id", with_id("")},
      {"dot-dot id", with_id("../B-0001")},
      {"separator in id", with_id("a/b")},
      {"overlong id", with_id(std::string(200, 'x'))},
      {"language not a plain name", tools::PackBook(bad_language)},
  };
  // Every case writes to the same path; WriteTestFile replaces the previous case's bytes.
  for (const Case& c : cases) {
    std::string path = home.path() + "hostile.vellum";
    WriteTestFile(path, c.bytes);
    for (Variant v : {Variant::kShelf, Variant::kReader}) {
      BookContainer book(v);
      EXPECT_FALSE(book.Open(path, home.path())) << c.name;
      EXPECT_FALSE(book.error().empty()) << c.name;
    }
  }
  // A file that does not exist fails as well. After all these refusals UserData must still be
  // missing, which shows nothing was written before a header was refused.
  BookContainer book(Variant::kShelf);
  EXPECT_FALSE(book.Open(home.path() + "missing.vellum", home.path()));
  // The accepted first language's images were not written for a rejected book.
  EXPECT_EQ(platform::GetPathKind(home.path() + "UserData"), platform::PathKind::kMissing);
}

// Each case is opened by the shelf, so an accepted case writes covers; a refused one must leave
// UserData missing.
TEST(BookContainerTest, HeadersAskingForTooMuchAreRefusedBeforeAnythingIsWritten) {
  // Builds `count` bookinfos named l0, l1, and so on. cover_size 0 removes all covers, 1 keeps the
  // sample's covers unchanged, and a larger value also sets a frontcover of that many bytes.
  auto languages = [](int count, size_t cover_size) {
    tools::BookPackage pkg = SampleBook();
    pkg.bookinfos.resize(count, pkg.bookinfos[0]);
    for (int i = 0; i < count; ++i) {
      pkg.bookinfos[i].language = "l" + std::to_string(i);
      if (cover_size == 0) pkg.bookinfos[i].covers.clear();
      if (cover_size > 1) pkg.bookinfos[i].covers["frontcover"] = std::string(cover_size, 'j');
    }
    return pkg;
  };
  tools::BookPackage long_header = SampleBook();
  // This description alone is kMaxHeaderLength bytes, so the packed header is longer than the
  // limit.
  long_header.bookinfos[0].description = std::string(kMaxHeaderLength, 'd');
  // The sample has four covers per language (spine1, thumb, frontcover, backcover).
  // kMaxCoverImages / 4 = 16 languages give exactly 64 images, and 17 give 68. Two frontcovers of
  // 2 MiB + 1 byte together pass kMaxCoverImageBytes.
  const struct {
    const char* name;
    tools::BookPackage pkg;
    bool accepted;
  } cases[] = {
      {"languages at the limit", languages(kMaxBookLanguages, 0), true},
      {"too many languages", languages(kMaxBookLanguages + 1, 0), false},
      {"images at the limit", languages(kMaxCoverImages / 4, 1), true},
      {"too many images", languages(kMaxCoverImages / 4 + 1, 1), false},
      {"images too large", languages(2, kMaxCoverImageBytes / 2 + 1), false},
      {"header too long", long_header, false},
  };
  for (const auto& c : cases) {
    // A fresh home per case keeps the UserData check from seeing images an earlier accepted case
    // wrote.
    ScopedHome case_home;
    const std::string path = case_home.path() + "big.vellum";
    WriteSampleBook(path, c.pkg);
    BookContainer book(Variant::kShelf);
    // The error text is printed so a wrong outcome shows which limit the container hit.
    EXPECT_EQ(book.Open(path, case_home.path()), c.accepted) << c.name << ": " << book.error();
    if (!c.accepted) {
      EXPECT_FALSE(book.error().empty()) << c.name;
      EXPECT_EQ(platform::GetPathKind(case_home.path() + "UserData"),
                platform::PathKind::kMissing)
          << c.name;
    }
  }
}

// Each of the four invalid bytes in the title becomes one U+FFFD, and the repaired text also
// appears in stored_header.
TEST(BookContainerTest, TextsThatAreNotUtf8AreRepaired) {
  ScopedHome home;
  tools::BookPackage pkg = SampleBook();
  pkg.bookinfos[0].title = "T\xFF\xFE\xC0\xAF";
  WriteSampleBook(home.path() + "bytes.vellum", pkg);
  BookContainer book(Variant::kShelf);
  ASSERT_TRUE(book.Open(home.path() + "bytes.vellum", home.path())) << book.error();
  // U+FFFD encoded as UTF-8.
  const std::string kBad = "\xEF\xBF\xBD";
  EXPECT_EQ(book.header().title, "T" + kBad + kBad + kBad + kBad);
  EXPECT_TRUE(common::IsWellFormedUtf8(book.header().stored_header));
  EXPECT_TRUE(Contains(book.header().stored_header, "<title>T" + kBad));
}

// The data area is the ten bytes below; each entry is {name, size, offset}, counted from the start
// of the data area.
TEST(BookContainerTest, EntriesOutsideTheDataAreaReadAsMissing) {
  ScopedHome home;
  const std::string data = "0123456789";
  // good.txt reads bytes 2..5. past-end ends at 13, beyond 10. The huge values check that offset
  // plus size does not wrap around. empty.txt ends exactly at 10.
  std::vector<tools::FileListEntry> entries = {
      {"good.txt", 4, 2},
      {"past-end.txt", 5, 8},
      {"offset-past-end.txt", 1, 100},
      {"negative-size.txt", -5, 0},
      {"negative-offset.txt", 2, -3},
      {"huge-size.txt", INT64_C(0x7fffffffffffffff), 0},
      {"huge-offset.txt", 1, INT64_C(0x7ffffffffffffff0)},
      {"size-2gib.txt", INT64_C(0x7fffffff), 0},
      {"empty.txt", 0, 10},
      {"good.txt", 1, 0},  // a second entry of the same name is never found
  };
  WriteTestFile(home.path() + "ranges.vellum",
                tools::AssembleContainer(SampleBook(), tools::FileListText(entries), data));
  BookContainer book(Variant::kReader);
  ASSERT_TRUE(book.Open(home.path() + "ranges.vellum", ""));
  ASSERT_TRUE(book.ReadFileList());
  // The list keeps every entry as written, the duplicate name included.
  ASSERT_EQ(book.header().files.size(), entries.size());
  // FindFile returns the first good.txt, so the second one (size 1, offset 0) is never read.
  EXPECT_EQ(book.ReadFile("GOOD.TXT"), "2345");
  // Size 0 at offset 10 ends exactly at the end of the data and is accepted as an empty file.
  EXPECT_EQ(book.ReadFile("empty.txt"), "");
  for (const char* name : {"past-end.txt", "offset-past-end.txt", "negative-size.txt",
                           "negative-offset.txt", "huge-size.txt", "huge-offset.txt",
                           "size-2gib.txt"}) {
    EXPECT_EQ(book.ReadFile(name), std::nullopt) << name;
    // FindFile does find each of these names, so the refusal comes from the range check in
    // InDataArea.
    EXPECT_FALSE(book.InDataArea(*book.FindFile(name))) << name;
  }
}

// The size "3abc" reads as 3 and the offset "junk" reads as 0, so file a is the whole three-byte
// data area.
TEST(BookContainerTest, FileListNumbersReadLikeAtoi) {
  ScopedHome home;
  std::string list =
      "<x><FileList><File name=\"a\" size=\"3abc\" offset=\"junk\"/></FileList></x>";
  WriteTestFile(home.path() + "atoi.vellum", tools::AssembleContainer(SampleBook(), list, "xyz"));
  BookContainer book(Variant::kReader);
  ASSERT_TRUE(book.Open(home.path() + "atoi.vellum", ""));
  ASSERT_TRUE(book.ReadFileList());
  EXPECT_EQ(book.ReadFile("a"), "xyz");
}

// A 0x or 0X prefix means hexadecimal, anything else decimal; "-1" wraps to 0xFFFFFFFF. Values
// past 32 bits, trailing letters, empty text and a bare "0x" all give 0.
TEST(BookContainerTest, ChecksumParsesDecimalAndHexadecimal) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {{"0x1F", 31},          {"0X1f", 31}, {"123", 123},          {"-1", 0xFFFFFFFF},
               {"4294967295", 0xFFFFFFFF}, {"4294967296", 0}, {"0x123456789", 0}, {"12ab", 0},
               {"", 0},               {"0x", 0}};
  for (const Case& c : cases) {
    BookContainer book(Variant::kReader);
    // A root with only an id and the checksum is enough for ParseHeader to accept the header.
    std::string header = std::string("<archive id=\"b\" DataFileChecksum=\"") + c.text + "\"/>";
    ASSERT_TRUE(book.ParseHeader(header, "")) << c.text;
    EXPECT_EQ(book.header().data_checksum, c.value) << c.text;
  }
}

}  // namespace
}  // namespace bookfile
