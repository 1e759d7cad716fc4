// SPDX-License-Identifier: MIT
#include "bookfile/testing/sample_book.h"

#include "platform/testing/scoped_home.h"

namespace bookfile::testing {

// A fixed prefix, then "language/kind", then forty 0x01 bytes, so each language and kind gives
// distinct bytes; SampleCover("cn", "thumb") contains "cn/thumb".
std::string SampleCover(const std::string& language, const std::string& kind) {
  // Bytes that are not text, so that base64 is really needed.
  return std::string("\xff\xd8\xff\xe0", 4) + language + "/" + kind + std::string(40, '\x01');
}

tools::BookPackage SampleBook(const std::string& id) {
  tools::BookPackage book;
  book.id = id;
  book.version = "1.0";
  book.default_language = "cn";
  book.default_category_id = "c-novels";
  book.stream_flag = "True";
  book.modify_time = "1700000000";
  book.contents_src = "Contents.xml";
  tools::PackedBookInfo info;
  info.language = "cn";
  info.cx = "600";
  info.cy = "800";
  info.seriestitle = "Series";
  info.title = "Title " + id;
  info.volume = "2";
  // The author, issuer and description hold &, <, > and quotes, characters that are special in
  // XML.
  info.author = "Author & Co";
  info.issuer = "Issuer <Press>";
  info.description = "About \"it\"";
  // Novels nests inside Store, and default_category_id names the child c-novels, not the root
  // c-root.
  info.category_xml =
      "<Category name=\"Store\" id=\"c-root\" type=\"\">"
      "<Category name=\"Novels\" id=\"c-novels\" type=\"\"/></Category>";
  // The covers come from SampleCover, so a test can compare what it reads back against
  // SampleCover("cn", kind).
  for (const char* kind : {"spine1", "thumb", "frontcover", "backcover"})
    info.covers[kind] = SampleCover("cn", kind);
  book.bookinfos.push_back(info);
  // The content entry names the page with the same backslash separators as the file pushed next.
  book.files.push_back({"Contents.xml", "<Contents><content name=\"Pages\\p1.txt\"/></Contents>"});
  book.files.push_back({"Pages\\p1.txt", "page one"});
  // The explicit length of 4 keeps the leading NUL byte; a literal alone would give an empty
  // string.
  book.files.push_back({"Pages\\Images\\pic.bin", std::string("\0\1\2\3", 4)});
  return book;
}

// Packs `book` as given, which need not be SampleBook's output.
void WriteSampleBook(const std::string& path, const tools::BookPackage& book) {
  platform::testing::WriteTestFile(path, tools::PackBook(book));
}

}  // namespace bookfile::testing
