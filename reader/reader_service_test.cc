// SPDX-License-Identifier: MIT
// The book service over HTTP: a real ReaderService with its command server on
// 127.0.0.1, asked with raw requests.
#include "reader/reader_service.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "bookfile/testing/sample_book.h"
#include "cmdserver/test_client.h"
#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"
#include "tools/book_packer.h"

namespace reader {
namespace {

using cmdserver::testing::BodyOf;
using cmdserver::testing::Exchange;
using cmdserver::testing::GetRequest;
using platform::testing::WriteTestFile;

// The names mix capitals and a backslash so that requests exercise FindResource's letter case and
// separator handling.
constexpr std::array<cmdserver::EmbeddedResource, 2> kResources = {{
    {"CONTROLER.SWF", "embedded reader movie"},
    {"ui\\reader\\index.html", "<html>waiting</html>"},
}};

// Golden files sit in testdata beside this source and are found through __FILE__; a missing one
// fails the test and reads as empty.
std::string ReadGolden(const std::string& name) {
  std::string here = __FILE__;
  std::string path = here.substr(0, here.rfind('/')) + "/testdata/" + name;
  std::optional<std::string> text = platform::ReadWholeFile(path);
  EXPECT_TRUE(text) << path;
  return text.value_or("");
}

class ReaderServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    book_path_ = home_.path() + "books/B-0001.vellum";
    bookfile::testing::WriteSampleBook(book_path_, bookfile::testing::SampleBook());
    // The install directory is the scoped home and there are no other commands; the access key
    // stays null, so no secret is needed and no channel service runs.
    service_ = std::make_unique<ReaderService>(
        ReaderService::Options{home_.path(), kResources, nullptr});
    // Books are served from the book folder, with the port search starting at a port free at that
    // moment.
    ASSERT_TRUE(service_->StartServer(common::BookFolder(), cmdserver::testing::FreePort()));
    port_ = static_cast<uint16_t>(service_->port());
  }

  // Returns the whole raw answer, status line and headers included, so tests can check both.
  std::string Get(std::string_view target, std::string_view headers = "") {
    return Exchange(port_, GetRequest(port_, target, headers));
  }
  // The path is form-encoded; `plain` adds noEncode so the body can be compared as text.
  std::string OpenRequest(const std::string& path, bool plain) {
    return Get("/?do=onOpenVellum&uid=reader&path=" + common::UrlEncodeForm(path) +
               (plain ? "&noEncode=1" : ""));
  }

  platform::testing::ScopedHome home_;
  std::string book_path_;
  std::unique_ptr<ReaderService> service_;
  uint16_t port_ = 0;
};

TEST_F(ReaderServiceTest, OpenAnswerIsTheGoldenDocumentPlainOrScrambled) {
  std::string golden = ReadGolden("open_answer_sample.xml");
  std::string plain = OpenRequest(book_path_, true);
  EXPECT_NE(plain.find("Content-Type: text/xml"), std::string::npos) << plain;
  EXPECT_EQ(BodyOf(plain), golden);

  // The scrambled answer must equal the golden file scrambled with the same key, and unscrambling
  // must give back the golden.
  std::string scrambled(BodyOf(OpenRequest(book_path_, false)));
  EXPECT_EQ(scrambled, common::ScrambleText(golden, common::ScrambleKey()));
  EXPECT_EQ(common::UnscrambleText(scrambled, common::ScrambleKey()), golden);
}

TEST_F(ReaderServiceTest, OpenFailuresAnswerTheirCodeAndLeaveNoBookOpen) {
  tools::BookPackage no_contents = bookfile::testing::SampleBook("B-NC");
  // With no contents source the book opens but answers code 2 and is removed again.
  no_contents.contents_src.clear();
  bookfile::testing::WriteSampleBook(home_.path() + "books/nc.vellum", no_contents);
  // Assembled with an empty file list, so the container opens yet has no file list and answers
  // code 2.
  WriteTestFile(home_.path() + "books/no-index.vellum",
                tools::AssembleContainer(bookfile::testing::SampleBook("B-NI"), "", "data"));
  // Without a header end the text is no container, so code 3 is expected.
  WriteTestFile(home_.path() + "books/not-a-book.vellum", "just text, no header end");

  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {home_.path() + "books/missing.vellum", kOpenBadContainer},
      {home_.path() + "books/not-a-book.vellum", kOpenBadContainer},
      {home_.path() + "books/no-index.vellum", kOpenNoFileList},
      {home_.path() + "books/nc.vellum", kOpenNoFileList},
      {"velonline://127.0.0.1/book?id=B-1&token=t", kOpenNoDownloadAddress},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BodyOf(OpenRequest(c.path, true)), OpenFailureDocument(c.code)) << c.path;
  }
  EXPECT_EQ(OpenFailureDocument(2),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<root>\r\n<ErrorCode>2</ErrorCode>"
            "\r\n</root>\r\n");
  // The cache must be empty even after the two cases that opened a book first.
  EXPECT_EQ(service_->books().size(), 0u);
}

TEST_F(ReaderServiceTest, ServesEveryFileOfTheOpenBookByteForByte) {
  // Called directly and unscrambled, so "<ErrorCode>0<" can be searched for in the answer.
  ASSERT_NE(service_->OpenAnswer(book_path_, "reader", false).find("<ErrorCode>0<"),
            std::string::npos);
  for (const tools::PackedFile& file : bookfile::testing::SampleBook().files) {
    std::string name = file.name;
    // Packed names use backslashes, while request paths use slashes.
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    std::string answer = Get("/1/B-0001/" + name);
    // The status code is the three characters after "HTTP/1.1 ".
    EXPECT_EQ(answer.substr(9, 3), "200") << name;
    EXPECT_EQ(BodyOf(answer), file.data) << name;
    // Every sample file must come back marked no-cache.
    EXPECT_NE(answer.find("Cache-Control: no-cache"), std::string::npos) << name;
  }
  // Names are matched without regard to case.
  EXPECT_EQ(BodyOf(Get("/1/B-0001/pages/P1.TXT")), "page one");
}

TEST_F(ReaderServiceTest, ALargeFileGoesOutWholeEvenWhenItsBookClosesMeanwhile) {
  tools::BookPackage book = bookfile::testing::SampleBook("B-BIG");
  // 6 MiB plus 17 bytes, filled with i*13%241 so that a misplaced chunk shows: byte 1 is 13 and
  // byte 19 is 247%241, which is 6.
  std::string film(6 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < film.size(); ++i) film[i] = static_cast<char>(i * 13 % 241);
  book.files.push_back({"Media\\film.flv", film});
  book.files.push_back({"Media\\after.txt", "the file after it"});
  bookfile::testing::WriteSampleBook(home_.path() + "books/big.vellum", book);
  ASSERT_NE(service_->OpenAnswer(home_.path() + "books/big.vellum", "", false).find("<ErrorCode>0<"),
            std::string::npos);
  platform::Socket socket = cmdserver::testing::Connect(port_);
  // The name is asked for in other letter cases than the packed "Media\\film.flv".
  ASSERT_TRUE(cmdserver::testing::SendAll(socket, GetRequest(port_, "/1/B-BIG/media/FILM.flv")));
  char first[4096];
  // Receiving a first chunk shows the answer has begun before the cache is cleared.
  platform::IoResult got = socket.Receive(first, sizeof first);
  ASSERT_EQ(got.status, platform::IoStatus::kOk);
  service_->books().Clear();  // the answer is under way
  // The rest is read until the server closes the connection; all of it must still arrive after the
  // book has left the cache.
  std::string answer = std::string(first, got.bytes) + cmdserver::testing::ReadUntilClosed(socket);

  // The head runs up to and including the blank line that ends the headers.
  const std::string_view head = std::string_view(answer).substr(0, answer.find("\r\n\r\n") + 4);
  EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(film.size()) + "\r\n"),
            std::string::npos)
      << head;
  // An ".flv" file is cacheable, so its answer carries Expires.
  EXPECT_NE(head.find("\r\nExpires: "), std::string::npos) << head;
  // EXPECT_TRUE rather than EXPECT_EQ keeps a 6 MiB body out of the failure message; only its size
  // is printed.
  EXPECT_TRUE(BodyOf(answer) == film) << "body of " << BodyOf(answer).size() << " bytes";
  EXPECT_EQ(service_->books().size(), 0u);
}

TEST_F(ReaderServiceTest, OnlySoundAndVideoFilesMayBeCached) {
  tools::BookPackage book = bookfile::testing::SampleBook("B-AV");
  book.files.push_back({"Media\\theme.MP3", "ID3 sound"});
  book.files.push_back({"Media\\clip.flv", "FLV video"});
  // It ends in ".txt", so despite the ".flv" inside its name it must not be cached.
  book.files.push_back({"Media\\clip.flv.txt", "not a video"});
  bookfile::testing::WriteSampleBook(home_.path() + "books/av.vellum", book);
  service_->OpenAnswer(home_.path() + "books/av.vellum", "", false);

  for (auto [name, cacheable] : {std::pair{"Media/theme.MP3", true},
                                 std::pair{"Media/clip.flv", true},
                                 std::pair{"Media/clip.flv.txt", false}}) {
    std::string answer = Get(std::string("/1/B-AV/") + name);
    // A cacheable answer has Expires and no "no-cache", and every other answer the reverse.
    EXPECT_EQ(answer.find("Expires: ") != std::string::npos, cacheable) << name;
    EXPECT_EQ(answer.find("Cache-Control: no-cache") != std::string::npos, !cacheable) << name;
  }
}

TEST_F(ReaderServiceTest, UnknownCommandsBooksFilesAndSegmentsAnswer404) {
  service_->OpenAnswer(book_path_, "", false);
  // In order: unknown command, lower-case onTest, a book id without a file, a book not open, the
  // open id in another case, a missing file, unknown segments, and the progress of a book not
  // open.
  for (const char* target :
       {"/?do=nothing", "/?do=ontest", "/1/B-0001", "/1/B-0002/Contents.xml",
        "/1/b-0001/Contents.xml", "/1/B-0001/Pages/none.txt", "/2/Thumb", "/7/B-0001/x",
        "/?do=onGetProgress&bookid=B-0002"}) {
    EXPECT_EQ(Get(target).substr(9, 3), "404") << target;
  }
}

TEST_F(ReaderServiceTest, SelfTestAndProgress) {
  // onTest is answered by the server itself, not by Dispatch.
  EXPECT_EQ(BodyOf(Get("/?do=onTest")), "OK");
  service_->OpenAnswer(book_path_, "", false);
  // The extra filename parameter is ignored.
  std::string answer = Get("/?do=onGetProgress&bookid=B-0001&filename=Contents.xml");
  EXPECT_NE(answer.find("Content-Type: text/xml"), std::string::npos);
  EXPECT_EQ(BodyOf(answer),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Progress>1.00</Progress>");
  // The look-up gave its reference back: only the open holds one.
  std::shared_ptr<ReaderBook> book = service_->FindBook("B-0001");
  ASSERT_TRUE(book);
  // Two references: the one the open left in the cache and the one this FindBook holds without
  // releasing it.
  EXPECT_EQ(service_->books().references(book.get()), 2);
}

TEST_F(ReaderServiceTest, SegmentZeroPrefersTheInstallFileThenTheEmbeddedOne) {
  EXPECT_EQ(BodyOf(Get("/0/CONTROLER.SWF")), "embedded reader movie");
  // A path without a segment, in lower case, reaches the same built-in movie.
  EXPECT_EQ(BodyOf(Get("/controler.swf")), "embedded reader movie");
  EXPECT_EQ(BodyOf(Get("/0/ui/reader/index.html")), "<html>waiting</html>");
  WriteTestFile(home_.path() + "CONTROLER.SWF", "installed reader movie");
  EXPECT_EQ(BodyOf(Get("/0/CONTROLER.SWF")), "installed reader movie");
  // An empty file does not hide the embedded one.
  WriteTestFile(home_.path() + "CONTROLER.SWF", "");
  EXPECT_EQ(BodyOf(Get("/0/CONTROLER.SWF")), "embedded reader movie");
}

TEST_F(ReaderServiceTest, SegmentZeroNamesNeverLeaveTheProgramFiles) {
  // Every target below is refused with 404 even though a file exists at each place it names.
  WriteTestFile(home_.path() + "../outside-secret.txt", "outside");
  WriteTestFile(common::DataFolder() + "/Profile.ini", "[Common]\n");
  WriteTestFile(common::UserDataFolder() + "/UserInfo", "account");
  WriteTestFile(common::BookFolder() + "/BookFiles/B-9.Vellum", "a book");
  platform::MakeFolder(home_.path() + "folder");
  for (const char* target :
       {"/0/../outside-secret.txt", "/0/folder/../../outside-secret.txt", "/..%2Foutside-secret.txt",
        "/0//etc/passwd", "/0/\\etc\\passwd", "/0/..\\outside-secret.txt", "/0/C:/x",
        "/0/Data/Profile.ini", "/0/VellumFiles/BookFiles/B-9.Vellum", "/0/folder",
        "/0/user/data/Vellum/UserInfo"}) {
    EXPECT_EQ(Get(target).substr(9, 3), "404") << target;
  }
}

TEST_F(ReaderServiceTest, EntriesPastTheContainersEndAreNotServed) {
  tools::BookPackage book = bookfile::testing::SampleBook("B-BAD");
  std::string contents = "<Contents><content name=\"p.txt\"/></Contents>";
  std::string data = contents + "page";
  // Entries are name, size and offset: "past.txt" starts 4 bytes before the data's end but is 10
  // long, "far.txt" starts at 2^40, "huge.txt" is 2^40 long, and "negative.txt" starts at -8.
  std::string list = tools::FileListText({
      {"Contents.xml", static_cast<int64_t>(contents.size()), 0},
      {"p.txt", 4, static_cast<int64_t>(contents.size())},
      {"past.txt", 10, static_cast<int64_t>(data.size()) - 4},
      {"far.txt", 4, 1ll << 40},
      {"huge.txt", 1ll << 40, 0},
      {"negative.txt", 4, -8},
  });
  WriteTestFile(home_.path() + "books/bad.vellum", tools::AssembleContainer(book, list, data));
  // The container still opens; only its impossible entries are refused.
  ASSERT_NE(BodyOf(OpenRequest(home_.path() + "books/bad.vellum", true)).find("<ErrorCode>0<"),
            std::string::npos);
  EXPECT_EQ(BodyOf(Get("/1/B-BAD/p.txt")), "page");
  for (const char* name : {"past.txt", "far.txt", "huge.txt", "negative.txt"}) {
    EXPECT_EQ(Get(std::string("/1/B-BAD/") + name).substr(9, 3), "404") << name;
  }
}

TEST_F(ReaderServiceTest, RequestsFromOtherSitesAreRefused) {
  // A foreign Origin or a cross-site Sec-Fetch-Site is refused with 403, even for onTest.
  EXPECT_EQ(Get("/?do=onTest", "Origin: http://evil.example\r\n").substr(9, 3), "403");
  EXPECT_EQ(Get("/?do=onTest", "Sec-Fetch-Site: cross-site\r\n").substr(9, 3), "403");
}

}  // namespace
}  // namespace reader
