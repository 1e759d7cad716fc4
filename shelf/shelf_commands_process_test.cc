// SPDX-License-Identifier: MIT
// The shelf's command table from the outside: one VelShelf for the whole
// suite, in a throw-away home, with books made by vellum-pack and a test
// store, asked over real HTTP. Whole answers (status line, headers, body) are
// compared with golden files in testdata/commands/, after the parts that
// change from run to run (dates, the home folder, new ids, creation times)
// are replaced by placeholders. Set VELLUM_UPDATE_GOLDEN=1 to rewrite them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "accounts/testing/remembered_member.h"
#include "cmdserver/access_key.h"
#include "cmdserver/test_client.h"
#include "common/codecs.h"
#include "common/file_routines.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/testing/scoped_home.h"
#include "tools/store/testing/store_process.h"

namespace shelf {
namespace {

using platform::testing::WriteTestFile;
using Params = std::vector<std::pair<std::string, std::string>>;

// This is also the limit for a packer run and for the shelf's exit at teardown.
constexpr int kStartMs = 30000;

// Golden files sit beside this source file, found from __FILE__ up to its last '/'.
std::string GoldenPath(const std::string& name) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/testdata/commands/" + name;
}

// At most 1500 tries 20 ms apart, so a condition gets about 30 seconds before the test gives up.
bool PollFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A description for vellum-pack: one "cn" record in the store category
// `path` below Store ("Novels/Poems": Store > Novels > Poems; ids "c-" and
// the name in lower case), with the given covers (kind, bytes). Each
// category holds one sub-category at most, since the catalogue tree lists
// siblings in no fixed order.
std::string Description(const std::string& id, const std::string& title,
                        const std::string& path, const Params& covers) {
  // Every book hangs below the same root category, and the categories named in `path` are nested
  // inside it, one per segment.
  std::string categories = "<Category name=\"Store\" id=\"c-root\" type=\"\">";
  std::string closing = "</Category>";
  std::string category_id;
  size_t start = 0;
  // Each segment opens one more nested category. category_id keeps the last one, so for
  // "Novels/Poems" the book's DefaultCategoryID is "c-poems", with "c-novels" above it.
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    // With no further slash, npos as the length takes the rest of the path.
    std::string name = path.substr(start, slash == std::string::npos ? slash : slash - start);
    category_id = "c-" + name;
    for (char& c : category_id) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    categories += "<Category name=\"" + name + "\" id=\"" + category_id + "\" type=\"\">";
    closing += "</Category>";
    start = slash == std::string::npos ? path.size() : slash + 1;
  }
  // The title is XML-escaped, since "O'Brien's Tale" would otherwise break the attribute-free text
  // only by luck.
  std::string text = "<book id=\"" + id + "\" version=\"1.0\" DefaultLanguage=\"cn\" "
                     "DefaultCategoryID=\"" + category_id + "\" StreamFlag=\"false\" "
                     "ModifyTime=\"1700000000\">\n<bookinfo language=\"cn\" cx=\"600\" cy=\"800\">"
                     "<title>" + common::XmlEscape(title) + "</title><author>A. Writer</author>" +
                     categories + closing;
  // Each cover's src matches the file name that Pack writes next to book.xml.
  for (const auto& [kind, bytes] : covers)
    text += "<cover kind=\"" + kind + "\" src=\"" + id + "-" + kind + ".jpg\"/>";
  return text + "</bookinfo>\n</book>\n";
}

class ShelfCommandsTest : public ::testing::Test {
 protected:
  // The order matters here. The store must run before its address goes into the profile. The
  // member and port base must be set before VelShelf starts. The books must be packed before they
  // are opened. Any failed ASSERT leaves the statics for TearDownTestSuite to release.
  static void SetUpTestSuite() {
    home_ = new platform::testing::ScopedHome();
    store_ = store::testing::StoreProcess::Start(home_->path() + "store").release();
    ASSERT_NE(store_, nullptr);
    // Downloads are asked of this store only.
    WriteTestFile(home_->path() + "Data/Profile.ini",
                  "[Common]\nstrServerUrl=" + store_->Url("") + "\n");
    RememberMember();
    // The base port is 12000 + (pid % 400) × 50; for pid 1234 that is 12000 + 34 × 50 = 13700.
    // Parallel runs thus usually take ports at least 50 apart.
    setenv("VELLUM_FIRST_PORT", std::to_string(12000 + getpid() % 400 * 50).c_str(), 1);

    // The default book folder's BookFiles, where downloads and deletions act.
    book_files_ = home_->path() + "VellumFiles/BookFiles/";
    const std::string shelf_books = home_->path() + "shelf-books/";
    // Only bk-alpha has spine1 and thumb covers; the other books test the redirects to the
    // defaults.
    Pack(shelf_books, "bk-alpha", "Alpha", "Novels",
         {{"spine1", "alpha spine image"}, {"thumb", "alpha thumb image"}});
    Pack(shelf_books, "bk-beta", "O'Brien's Tale", "Novels", {});
    Pack(shelf_books, "bk-gamma", "Gamma", "Novels", {});
    // bk-delta and bk-epsilon live in BookFiles under c-poems, so the deletion test can watch
    // their files go.
    Pack(book_files_, "bk-delta", "Delta", "Novels/Poems", {});
    Pack(book_files_, "bk-epsilon", "Epsilon", "Novels/Poems", {});
    // dl-one is packed into the store's folder, so the store can serve it for the download test.
    // Its Downloads category gives it the id "c-downloads".
    Pack(home_->path() + "store/", "dl-one", "Downloaded", "Novels/Poems/Downloads", {});

    platform::ProcessOptions options;
    options.capture_output = true;
    options.capture_errors = true;
    shelf_ = platform::Process::Start({VELLUM_SHELF_PROGRAM}, options).release();
    ASSERT_NE(shelf_, nullptr);
    // VelShelf's first line of output is its address, and the port is read from it. On a timeout,
    // its error output is shown instead.
    std::optional<std::string> line = shelf_->ReadLine(platform::ProcessStream::kOutput, kStartMs);
    ASSERT_TRUE(line) << shelf_->ReadRest(platform::ProcessStream::kErrors, 100);
    ASSERT_EQ(sscanf(line->c_str(), "http://127.0.0.1:%d/", &port_), 1) << *line;

    // Opening each book through the command registers it in the library that the later commands
    // query.
    for (const char* id : {"bk-alpha", "bk-beta", "bk-gamma"})
      ASSERT_EQ(Body(Get({{"do", "onOpenVellum"}, {"path", shelf_books + id + ".vellum"}})),
                "True");
    for (const char* id : {"bk-delta", "bk-epsilon"})
      ASSERT_EQ(Body(Get({{"do", "onOpenVellum"}, {"path", BookFile(id)}})), "True");
  }

  // A polite stop comes first, so VelShelf can save its state. A kill follows only if it has not
  // ended within the limit.
  static void TearDownTestSuite() {
    if (shelf_) {
      shelf_->Signal(platform::ProcessSignal::kTerminate);
      if (!shelf_->Wait(kStartMs)) {
        ADD_FAILURE() << "VelShelf did not end";
        shelf_->Signal(platform::ProcessSignal::kKill);
        shelf_->Wait(kStartMs);
      }
    }
    delete shelf_;
    delete store_;
    unsetenv("VELLUM_FIRST_PORT");
    // The home goes last, since the shelf and the store both keep files in it.
    delete home_;
    shelf_ = nullptr;
    store_ = nullptr;
    home_ = nullptr;
  }

  // A member marked for automatic sign-in, so that VelShelf starts unattended.
  static void RememberMember() {
    accounts::testing::RememberMemberForAutoSignIn();
  }

  // Packs book `id` into `folder`/<id>.vellum (BookFiles: <id>.Vellum).
  static void Pack(const std::string& folder, const std::string& id, const std::string& title,
                   const std::string& category, const Params& covers) {
    // Each book gets its own work folder, so packs never mix their files.
    const std::string work = home_->path() + "pack/" + id + "/";
    WriteTestFile(work + "files/Contents.xml", "<Contents/>");
    WriteTestFile(work + "files/Pages/p1.txt", "page one of " + id);
    for (const auto& [kind, bytes] : covers) WriteTestFile(work + id + "-" + kind + ".jpg", bytes);
    WriteTestFile(work + "book.xml", Description(id, title, category, covers));
    // Inside BookFiles the extension is ".Vellum", as BookFile expects; elsewhere it is ".vellum".
    std::string output = folder + id + (folder == book_files_ ? ".Vellum" : ".vellum");
    common::CreateFolderTree(folder);
    platform::ProcessOptions quiet;
    quiet.capture_output = true;
    auto packer = platform::Process::Start(
        {VELLUM_PACK_PROGRAM, work + "book.xml", work + "files", output}, quiet);
    ASSERT_NE(packer, nullptr);
    auto exit = packer->Wait(kStartMs);
    // A missing, crashed or failing packer stops the suite's setup for that book.
    ASSERT_TRUE(exit && !exit->signaled && exit->code == 0) << id;
  }

  static std::string BookFile(const std::string& id) { return book_files_ + id + ".Vellum"; }

  // The raw answer to "/?" and the parameters (values form-encoded), with the
  // signed-in user added.
  static std::string Get(const Params& params, const std::string& path = "/") {
    std::string target = path;
    char separator = '?';
    for (const auto& [name, value] : params) {
      target += separator + name + "=" + common::UrlEncodeForm(value);
      separator = '&';
    }
    // The user id is added only to command requests. Bare paths such as "/2/spine1" go without a
    // query.
    if (!params.empty()) target += "&uid=tester";
    return cmdserver::testing::Exchange(static_cast<uint16_t>(port_),
                                        cmdserver::testing::GetRequest(
                                            static_cast<uint16_t>(port_), target, KeyHeader()));
  }
  // The running shelf's secret, from its key file, as a request header.
  static std::string KeyHeader() {
    // A missing key file gives an empty key, and the request then carries no usable secret.
    return "X-Vellum-Key: " +
           platform::ReadWholeFile(cmdserver::AccessKeyFilePath("VelShelf")).value_or("") + "\r\n";
  }
  static std::string Body(const std::string& answer) {
    return std::string(cmdserver::testing::BodyOf(answer));
  }
  static std::string StatusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
  }
  // The match needs the CRLF before the name, so the status line never matches. A match past the
  // blank line is in the body and is ignored.
  static std::string Header(const std::string& answer, const std::string& name) {
    size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos || at > answer.find("\r\n\r\n")) return "";
    // The skip covers the leading CRLF and ": ", which are 4 characters besides the name.
    at += name.size() + 4;
    return answer.substr(at, answer.find("\r\n", at) - at);
  }

  // The answer with what changes between runs replaced. Its Content-Length
  // must match the body it came with, and is rewritten for the new body.
  static std::string Normalized(const std::string& answer) {
    size_t split = answer.find("\r\n\r\n");
    if (split == std::string::npos) return answer;
    std::string head = answer.substr(0, split + 4);
    std::string body = answer.substr(split + 4);
    std::string length = Header(answer, "Content-Length");
    // A 302 body ends with a CRLF that its Content-Length leaves out, so 2 is taken off on both
    // the check and the rewrite.
    bool redirect = answer.rfind("HTTP/1.1 302", 0) == 0;  // its length leaves out "\r\n"
    EXPECT_EQ(length, std::to_string(body.size() - (redirect ? 2 : 0))) << answer;
    for (const char* name : {"\r\nExpires: ", "\r\nDate: "}) ReplaceValue(&head, name, "\r\n");
    for (std::string* part : {&head, &body}) {
      size_t at;
      // The home path ends in '/', so the placeholder keeps that slash and the rest of the path
      // reads on.
      while ((at = part->find(home_->path())) != std::string::npos)
        part->replace(at, home_->path().size(), "<home>/");
      ReplaceUuids(part);
      ReplaceValue(part, "createTime=\"", "\"");
    }
    if (!length.empty()) {
      std::string old_line = "Content-Length: " + length + "\r\n";
      head.replace(head.find(old_line), old_line.size(),
                   "Content-Length: " + std::to_string(body.size() - (redirect ? 2 : 0)) +
                       "\r\n");
    }
    return head + body;
  }

  // Replaces every value between `before` and the next `after` by "<...>",
  // unless it is empty.
  static void ReplaceValue(std::string* text, const std::string& before,
                           const std::string& after) {
    // Searching on from at + 1 goes past the replaced value. "<...>" never contains `before`, so
    // each value is replaced once.
    for (size_t at = text->find(before); at != std::string::npos;
         at = text->find(before, at + 1)) {
      size_t start = at + before.size();
      size_t end = text->find(after, start);
      // An empty value is left as it is, so a golden file still shows that a header or attribute
      // was empty.
      if (end == std::string::npos || end == start) continue;
      text->replace(start, end - start, "<...>");
    }
  }
  // Replaces new catalogue ids (8-4-4-4-12 hexadecimal digits) by "<uuid>".
  static void ReplaceUuids(std::string* text) {
    const std::string shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    for (size_t at = 0; at + shape.size() <= text->size(); ++at) {
      bool match = true;
      for (size_t i = 0; i < shape.size() && match; ++i) {
        char c = (*text)[at + i];
        match = shape[i] == '-' ? c == '-' : isxdigit(static_cast<unsigned char>(c)) != 0;
      }
      if (match) text->replace(at, shape.size(), "<uuid>");
    }
  }
  // The text between "<ID>" and "</ID>" in an answer.
  static std::string NewId(const std::string& answer) {
    size_t start = answer.find("<ID>");
    size_t end = answer.find("</ID>");
    if (start == std::string::npos || end == std::string::npos) return "";
    return answer.substr(start + 4, end - start - 4);
  }

  // With VELLUM_UPDATE_GOLDEN set, the file is written first and then read back, so the comparison
  // passes and only records the answer.
  static void ExpectGolden(const std::string& name, const std::string& answer) {
    std::string actual = Normalized(answer);
    std::string path = GoldenPath(name);
    if (getenv("VELLUM_UPDATE_GOLDEN")) WriteTestFile(path, actual);
    std::optional<std::string> golden = platform::ReadWholeFile(path);
    ASSERT_TRUE(golden) << path;
    EXPECT_EQ(actual, *golden) << name;
  }

  // The statics are shared by every test in the suite, so later tests see the catalogues,
  // deletions and downloads of earlier ones.
  static inline platform::testing::ScopedHome* home_ = nullptr;
  static inline store::testing::StoreProcess* store_ = nullptr;
  static inline platform::Process* shelf_ = nullptr;
  static inline int port_ = -1;
  static inline std::string book_files_;
};

// The page "0" reads as 1 and " 2 " as 2, so the two pages of size 2 cover the three Novels books.
// The other cases end in the same 404 file: an empty catalogue, "SPINE" in capitals, the ignored
// commands, and every search that is not a plain condition and order.
TEST_F(ShelfCommandsTest, ShelvesAndSearchesAnswerTheirPages) {
  struct Case {
    const char* golden;
    Params params;
  } cases[] = {
      {"spine_page1.txt", {{"do", "spine"}, {"cata", "c-novels"}, {"language", "cn"},
                           {"page", "0"}, {"pageSize", "2"}}},
      {"spine_page2.txt", {{"do", "spine"}, {"cata", "c-novels"}, {"language", "cn"},
                           {"page", " 2 "}, {"pageSize", "2"}}},
      {"spine_other_language.txt", {{"do", "spine"}, {"cata", "c-novels"}, {"language", "en"}}},
      {"search_apostrophe.txt", {{"do", "spineSearch"}, {"type", "title"},
                                 {"content", "O'Brien"}, {"language", "cn"}}},
      {"search_where.txt", {{"do", "spineSearch"}, {"where", "title like '%a%' and not title = 'Gamma'"},
                            {"orderby", "title desc"}, {"language", "cn"}, {"pageSize", "10"}}},
      {"not_found.txt", {{"do", "spine"}, {"cata", ""}, {"language", "cn"}}},
      {"not_found.txt", {{"do", "SPINE"}, {"cata", "c-novels"}, {"language", "cn"}}},
      {"not_found.txt", {{"do", "sort"}}},
      {"not_found.txt", {{"do", "GetSort"}}},
      {"not_found.txt", {{"do", "noSuchCommand"}}},
      {"ok.txt", {{"do", "onTest"}}},
      // The search language refuses whatever is not a condition or an order.
      {"not_found.txt", {{"do", "spineSearch"}, {"where", "1=1; drop table vellums"},
                         {"language", "cn"}}},
      {"not_found.txt", {{"do", "spineSearch"}, {"where", "title = 'Alpha') or (1=1"},
                         {"language", "cn"}}},
      {"not_found.txt", {{"do", "spineSearch"}, {"where", "title like '%a%'"},
                         {"orderby", "(select 1)"}, {"language", "cn"}}},
      {"not_found.txt", {{"do", "spineSearch"}, {"type", "title like '' or 1=1 --"},
                         {"content", "x"}, {"language", "cn"}}},
      {"not_found.txt", {{"do", "spineSearch"}, {"language", "cn"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params[0].second + " " + (c.params.size() > 1 ? c.params[1].second : ""));
    ExpectGolden(c.golden, Get(c.params));
  }
  // A missing page number reads as 1; the refused searches changed nothing.
  EXPECT_EQ(Body(Get({{"do", "spine"}, {"cata", "c-novels"}, {"language", "cn"},
                      {"pageSize", "2"}})),
            Body(Get({{"do", "spine"}, {"cata", "c-novels"}, {"language", "cn"},
                      {"page", "x"}, {"pageSize", "2"}})));
  // The same golden first page after the refused searches shows that none of them changed the
  // library.
  ExpectGolden("spine_page1.txt", Get({{"do", "spine"}, {"cata", "c-novels"},
                                       {"language", "cn"}, {"pageSize", "2"}}));
}

// Requests without the key header get a 403 for both commands and files below "/0/". "onTest" is
// refused too, before any command is run.
TEST_F(ShelfCommandsTest, AnotherLocalUserWithoutTheSecretGetsNothing) {
  const uint16_t port = static_cast<uint16_t>(port_);
  for (const char* target : {"/?do=spine&uid=tester&cata=velRecent", "/?do=onTest",
                             "/?do=spineDelete&uid=tester&items=bk-alpha&cataId=velRecycle",
                             "/0/Data/Profile.ini", "/0/VellumFiles/BookFiles/bk-alpha.Vellum"}) {
    std::string answer =
        cmdserver::testing::Exchange(port, cmdserver::testing::GetRequest(port, target));
    EXPECT_EQ(StatusLine(answer), "HTTP/1.0 403 Forbidden") << target;
  }
  EXPECT_EQ(Body(Get({{"do", "onTest"}})), "OK");
  struct stat info {};
  ASSERT_EQ(stat(cmdserver::AccessKeyFilePath("VelShelf").c_str(), &info), 0);
  // The key file must be readable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ShelfCommandsTest, ImagesAnswerTheCoverOrTheDefault) {
  // A found cover is sent directly with an Expires header, so the movie may cache it.
  std::string spine = Get({{"do", "spineImage"}, {"id", "bk-alpha"}, {"flag", "spine1"},
                           {"language", "cn"}});
  EXPECT_EQ(StatusLine(spine), "HTTP/1.1 200 OK");
  EXPECT_EQ(Header(spine, "Content-Type"), "image/jpeg");
  EXPECT_NE(Header(spine, "Expires"), "");
  EXPECT_EQ(Body(spine), "alpha spine image");
  // The movie names the thumbnail folder "Thumb"; an empty flag is spine1.
  EXPECT_EQ(Body(Get({{"do", "spineImage"}, {"id", "bk-alpha"}, {"flag", "Thumb"},
                      {"language", "cn"}})),
            "alpha thumb image");
  EXPECT_EQ(Body(Get({{"do", "spineImage"}, {"id", "bk-alpha"}, {"language", "cn"}})),
            "alpha spine image");

  // bk-beta has no covers, so its spine images redirect to the defaults. A lower-case "thumb" and
  // "spine4" have no default and give 404.
  struct Case {
    const char* golden;
    Params params;
  } cases[] = {
      {"image_to_spine1.txt", {{"do", "spineImage"}, {"id", "bk-beta"}, {"flag", "spine1"},
                               {"language", "cn"}}},
      {"image_to_spine1.txt", {{"do", "spineImage"}, {"id", "bk-beta"}, {"language", "cn"}}},
      {"image_to_spine3.txt", {{"do", "spineImage"}, {"id", "bk-alpha"}, {"flag", "spine3"},
                               {"language", "cn"}}},
      {"image_to_thumb.txt", {{"do", "spineImage"}, {"id", "bk-beta"}, {"flag", "Thumb"},
                              {"language", "cn"}}},
      {"image_not_found.txt", {{"do", "spineImage"}, {"id", "bk-beta"}, {"flag", "thumb"},
                               {"language", "cn"}}},
      {"image_not_found.txt", {{"do", "spineImage"}, {"id", "bk-alpha"}, {"flag", "spine4"},
                               {"language", "cn"}}},
      // Names that would leave the image folder count as missing files.
      {"image_to_spine1.txt", {{"do", "spineImage"}, {"id", "../../../Data/secret"},
                               {"flag", "spine1"}, {"language", "cn"}}},
      {"image_to_spine1.txt", {{"do", "spineImage"}, {"id", "bk-alpha"}, {"flag", "spine1"},
                               {"language", "../UserData/cn"}}},
      {"image_not_found.txt", {{"do", "spineImage"}, {"id", "bk-alpha"},
                               {"flag", "../cn/spine1"}, {"language", "cn"}}},
  };
  // If the traversing id reached Data/secret.jpg, its text would come back instead of the redirect
  // to the default spine.
  WriteTestFile(home_->path() + "Data/secret.jpg", "not an image of a book");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params[1].second + " " + c.params[2].second);
    ExpectGolden(c.golden, Get(c.params));
  }

  // The redirects' targets, the start page and a built-in resource by name.
  ExpectGolden("default_spine.txt", Get({}, "/2/spine1"));
  ExpectGolden("default_thumb.txt", Get({}, "/2/Thumb"));
  ExpectGolden("not_found.txt", Get({}, "/2/thumb"));
  ExpectGolden("index.txt", Get({}, "/"));
  // A built-in resource is also found by its own name, without regard to case.
  EXPECT_EQ(Body(Get({}, "/defaultthumb.JPG")), Body(Get({}, "/2/Thumb")));
}

// Only plain book ids are looked up, so "../shelf-books/bk-alpha" and "a/../bk-alpha" are not
// found even though the files exist.
TEST_F(ShelfCommandsTest, BookFilesAreFoundAndOpenedOnlyAsContainers) {
  ExpectGolden("true.txt", Get({{"do", "spineFind"}, {"bookid", "bk-alpha"}}));
  ExpectGolden("false.txt", Get({{"do", "spineFind"}, {"bookid", "bk-nothing"}}));
  ExpectGolden("false.txt", Get({{"do", "spineFind"}, {"bookid", "../shelf-books/bk-alpha"}}));
  ExpectGolden("path_alpha.txt", Get({{"do", "spinePathName"}, {"bookid", "bk-alpha"}}));
  ExpectGolden("path_delta.txt", Get({{"do", "spinePathName"}, {"bookid", "bk-delta"}}));
  ExpectGolden("not_found.txt", Get({{"do", "spinePathName"}, {"bookid", "bk-nothing"}}));
  ExpectGolden("not_found.txt", Get({{"do", "spinePathName"}, {"bookid", "a/../bk-alpha"}}));

  // A relative path starts at the install folder, and quotes around a path are removed.
  ExpectGolden("opened.txt", Get({{"do", "onOpenVellum"},
                                  {"path", home_->path() + "shelf-books/bk-gamma.vellum"}}));
  // Relative paths start at the install folder, quoted ones lose their quotes.
  ExpectGolden("opened.txt", Get({{"do", "onOpenVellum"},
                                  {"path", "\"shelf-books/bk-beta.vellum\""}}));
  // A text file, a missing path, a folder, a named pipe and an empty path are each refused as a
  // book, with a 404.
  WriteTestFile(home_->path() + "not-a-book.vellum", "plain text, no container");
  ASSERT_EQ(mkfifo((home_->path() + "pipe.vellum").c_str(), 0600), 0);
  for (const std::string& path :
       {home_->path() + "not-a-book.vellum", home_->path() + "missing.vellum",
        home_->path() + "shelf-books", home_->path() + "pipe.vellum", std::string()}) {
    SCOPED_TRACE(path);
    ExpectGolden("not_found.txt", Get({{"do", "onOpenVellum"}, {"path", path}}));
  }
}

TEST_F(ShelfCommandsTest, CataloguesAreMadeRenamedMovedAndDeleted) {
  // The title holds an apostrophe and markup, to show how the catalogue tree writes it back.
  std::string added = Get({{"do", "cataAdd"}, {"parent", "velCustom"}, {"title", "Bob's <b>"}});
  ExpectGolden("cata_added.txt", added);
  const std::string first = NewId(added);
  ASSERT_NE(first, "");
  // A second catalogue with the same title under the same parent is refused, and so is a catalogue
  // under "velRecent".
  ExpectGolden("not_found.txt",
               Get({{"do", "cataAdd"}, {"parent", "velCustom"}, {"title", "Bob's <b>"}}));
  ExpectGolden("not_found.txt",
               Get({{"do", "cataAdd"}, {"parent", "velRecent"}, {"title", "Elsewhere"}}));
  const std::string second =
      NewId(Get({{"do", "cataAdd"}, {"parent", "velCustom"}, {"title", "Second"}}));
  ASSERT_NE(second, "");

  // Second now sits inside first, so deleting first shows what becomes of a catalogue with a
  // child.
  ExpectGolden("true.txt", Get({{"do", "cataMove"}, {"item", second}, {"parent", first}}));
  // A move to an unknown or empty parent answers "False", and so does a rename of an unknown
  // catalogue.
  ExpectGolden("false.txt", Get({{"do", "cataMove"}, {"item", first}, {"parent", "nowhere"}}));
  ExpectGolden("false.txt", Get({{"do", "cataMove"}, {"item", first}, {"parent", ""}}));
  ExpectGolden("true.txt", Get({{"do", "cataModify"}, {"item", second}, {"title", "Renamed"}}));
  ExpectGolden("false.txt", Get({{"do", "cataModify"}, {"item", "nothing"}, {"title", "X"}}));
  ExpectGolden("cata_tree.txt", Get({{"do", "cata"}}));
  ExpectGolden("true.txt", Get({{"do", "cataDel"}, {"item", first}}));
  ExpectGolden("cata_after_delete.txt", Get({{"do", "cata"}}));
}

TEST_F(ShelfCommandsTest, DeletedBooksKeepTheirFilesUntilTheBinIsEmptied) {
  auto listed = [](const std::string& catalogue) {
    return Body(Get({{"do", "spine"}, {"cata", catalogue}, {"language", "cn"},
                     {"pageSize", "10"}}));
  };
  auto exists = [](const std::string& path) {
    return platform::GetPathKind(path) == platform::PathKind::kFile;
  };
  // Out of one of the user's catalogues: the book stays in the library.
  const std::string mine =
      NewId(Get({{"do", "cataAdd"}, {"parent", "velCustom"}, {"title", "Mine"}}));
  // Taking a book out of the user's own catalogue only ends its membership; the file stays.
  ExpectGolden("true.txt", Get({{"do", "spineMove"}, {"bookid", "bk-delta"}, {"cata", mine}}));
  EXPECT_NE(listed(mine).find("bk-delta"), std::string::npos);
  ExpectGolden("true.txt", Get({{"do", "spineDelete"}, {"items", "bk-delta"}, {"cataId", mine}}));
  EXPECT_EQ(listed(mine).find("bookinfo id"), std::string::npos);
  EXPECT_TRUE(exists(BookFile("bk-delta")));

  const std::string outside = home_->path() + "Data/keep.Vellum";
  WriteTestFile(outside, "not to be deleted");
  // Blanks, an empty entry and a name that is not plain; nothing of the
  // read-only store category is deleted for good.
  ExpectGolden("true.txt", Get({{"do", "spineDelete"},
                                {"items", " bk-delta , ,bk-epsilon,,../../Data/keep"},
                                {"cataId", "c-poems"}}));
  EXPECT_TRUE(exists(BookFile("bk-delta")));
  EXPECT_TRUE(exists(BookFile("bk-epsilon")));
  EXPECT_TRUE(exists(outside));
  ExpectGolden("recycle_two.txt", Get({{"do", "spine"}, {"cata", "velRecycle"},
                                       {"language", "cn"}, {"pageSize", "10"}}));
  EXPECT_EQ(listed("c-poems").find("bookinfo id"), std::string::npos);

  // Restoring puts bk-delta back in its store category and makes it findable again.
  ExpectGolden("true.txt", Get({{"do", "RestoreRecyleBin"}, {"bookid", "bk-delta"}}));
  EXPECT_NE(listed("c-poems").find("bk-delta"), std::string::npos);
  EXPECT_EQ(Body(Get({{"do", "spineFind"}, {"bookid", "bk-delta"}})), "True");

  // From the bin a book goes for good, and its file with it.
  ExpectGolden("true.txt", Get({{"do", "spineDelete"}, {"items", "bk-epsilon"},
                                {"cataId", "velRecycle"}}));
  EXPECT_FALSE(exists(BookFile("bk-epsilon")));
  EXPECT_EQ(Body(Get({{"do", "spineFind"}, {"bookid", "bk-epsilon"}})), "False");
  ExpectGolden("true.txt", Get({{"do", "spineDelete"}, {"items", "bk-epsilon"},
                                {"cataId", "velRecycle"}}));

  // A book moved to "velRecycle" keeps its file until the bin is emptied. Emptying the bin removes
  // only the book files held there.
  ExpectGolden("true.txt", Get({{"do", "spineMove"}, {"bookid", "bk-delta"},
                                {"cata", "velRecycle"}, {"cataId", "c-poems"}}));
  EXPECT_TRUE(exists(BookFile("bk-delta")));
  ExpectGolden("true.txt", Get({{"do", "CleanupRecyleBin"}}));
  EXPECT_FALSE(exists(BookFile("bk-delta")));
  EXPECT_TRUE(exists(outside));
  EXPECT_EQ(listed("velRecycle").find("bookinfo id"), std::string::npos);
  // Restoring from an empty bin still answers "True".
  ExpectGolden("true.txt", Get({{"do", "RestoreRecyleBin"}}));
}

TEST_F(ShelfCommandsTest, DownloadsGoThroughTheStore) {
  const std::string list_file = home_->path() + "VellumFiles/DownloadFiles.xml";
  // The store logs each request, and a book counts as asked for when "books=<id> " appears in a
  // log line.
  auto store_asked = [](const std::string& books) {
    for (const std::string& line : store_->Log())
      if (line.find("books=" + books + " ") != std::string::npos) return true;
    return false;
  };
  // Before anything is queued, the per-book commands answer "False", and the info is the empty
  // golden list.
  for (const char* command : {"downloadPause", "downloadStart", "downloadDelete"})
    ExpectGolden("false.txt", Get({{"do", command}, {"bookid", "dl-one, dl-none"}}));
  ExpectGolden("empty_downloads.txt", Get({{"do", "downloadInfo"}}));

  // Other servers are never asked, whatever the page says.
  std::string elsewhere = "http://localhost:" + std::to_string(store_->port()) +
                          "/download?books=dl-elsewhere";
  // "localhost" is not the configured store host, even at the store's port, so this address and
  // the file address are dropped. Both calls still answer "True".
  ExpectGolden("true.txt", Get({{"do", "downloadFiles"}, {"url", elsewhere}}));
  ExpectGolden("true.txt", Get({{"do", "downloadFiles"}, {"url", "file:///etc/passwd"}}));

  // A book the store has no file for stays queued; the user id reaches the
  // store whole, "#" included.
  std::string address = store_->DownloadRequestUrl("dl-missing");
  // The request is written by hand so that "%23" stays encoded in the query. The list file must
  // then show the user id decoded as "tester#2".
  std::string answer = cmdserver::testing::Exchange(
      static_cast<uint16_t>(port_),
      cmdserver::testing::GetRequest(static_cast<uint16_t>(port_),
                                     "/?do=downloadFiles&uid=tester%232&url=" +
                                         common::UrlEncodeForm(address),
                                     KeyHeader()));
  ExpectGolden("true.txt", answer);
  ASSERT_TRUE(PollFor([&] {
    return platform::ReadWholeFile(list_file).value_or("").find("<UID>tester#2</UID>") !=
           std::string::npos;
  })) << platform::ReadWholeFile(list_file).value_or("");
  ASSERT_TRUE(PollFor([] {
    return Body(Get({{"do", "downloadInfo"}})).find("id=\"dl-missing\"") != std::string::npos;
  }));
  // One known id in the list makes the answer "True". Upper case still finds dl-missing, so ids
  // match without regard to case. Once it is deleted, an unknown id alone gives "False".
  ExpectGolden("true.txt", Get({{"do", "downloadPause"}, {"bookid", " dl-none,dl-missing"}}));
  ExpectGolden("true.txt", Get({{"do", "downloadStart"}, {"bookid", "DL-MISSING"}}));
  ExpectGolden("true.txt", Get({{"do", "downloadDelete"}, {"bookid", "dl-missing"}}));
  ExpectGolden("false.txt", Get({{"do", "downloadDelete"}, {"bookid", "dl-none"}}));

  // A book the store has arrives, is registered and is handed over once.
  ExpectGolden("true.txt",
               Get({{"do", "downloadFiles"}, {"url", store_->DownloadRequestUrl("dl-one")}}));
  std::string finished;
  // The download runs in the background, so the test polls until the finished book is listed.
  ASSERT_TRUE(PollFor([&] {
    finished = Get({{"do", "getDownloaded"}});
    return Body(finished).find("dl-one") != std::string::npos;
  }));
  ExpectGolden("downloaded.txt", finished);
  // getDownloaded hands a finished book over only once, so the second call is empty.
  ExpectGolden("empty_downloaded.txt", Get({{"do", "getDownloaded"}}));
  EXPECT_TRUE(platform::GetPathKind(BookFile("dl-one")) == platform::PathKind::kFile);
  EXPECT_EQ(Body(Get({{"do", "spineFind"}, {"bookid", "dl-one"}})), "True");
  EXPECT_NE(Body(Get({{"do", "spine"}, {"cata", "c-downloads"}, {"language", "cn"}}))
                .find("Downloaded"),
            std::string::npos);
  // The store log proves that the refused addresses were never requested, while dl-one was.
  EXPECT_FALSE(store_asked("dl-elsewhere"));
  EXPECT_TRUE(store_asked("dl-one"));

  // Resetting the book folder keeps the downloaded book findable.
  ExpectGolden("true.txt", Get({{"do", "onResetBookFolder"}}));
  EXPECT_EQ(Body(Get({{"do", "spineFind"}, {"bookid", "dl-one"}})), "True");
}

}  // namespace
}  // namespace shelf
