// SPDX-License-Identifier: MIT
// The command table in process: the reading of paging numbers, the store
// check of "downloadFiles", and the answers that depend on what the shelf's
// state holds (no download list, no default spine image, the documents).
#include "shelf/shelf_command_handler.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/file_routines.h"
#include "shelf/cover_batch.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace shelf {
namespace {

// Each text stands alone: blanks around the number are allowed, but a sign pair, a fraction, a hex
// prefix or trailing letters make it not a number, so it reads as 1. A value past INT_MAX clamps
// to INT_MAX, while a huge negative value still counts as negative and gives 1.
TEST(PagingNumberTest, ReadsPositiveDecimalsAndCountsEverythingElseAsOne) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"3", 3},           {" 12 ", 12},      {"+7", 7},        {"", 1},
      {"0", 1},           {"-4", 1},         {"x", 1},         {"3x", 1},
      {"1.5", 1},         {"0x10", 1},       {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},               {"99999999999999999999999", INT_MAX},
      {"-99999999999999999999999", 1},      {"+", 1},         {"--1", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(PagingNumber(c.text), c.value) << "'" << c.text << "'";
}

// The host is compared without regard to case, since "Store.Example" in the profile matches
// "store.example". A missing port means 80, so it matches ":80" but not ":8700". Anything else
// fails: another port, https, a longer host, user info before the host, a file address, an empty
// address, or a profile value that is not an address.
TEST(IsOnStoreServerTest, NeedsTheStoresSchemeHostAndPort) {
  const std::string store = "http://Store.Example:8700/site";
  EXPECT_TRUE(IsOnStoreServer("http://store.example:8700/download?books=a", store));
  EXPECT_FALSE(IsOnStoreServer("http://store.example:8701/download", store));
  EXPECT_FALSE(IsOnStoreServer("http://store.example/download", store));
  EXPECT_FALSE(IsOnStoreServer("https://store.example:8700/download", store));
  EXPECT_FALSE(IsOnStoreServer("http://store.example.evil:8700/", store));
  EXPECT_FALSE(IsOnStoreServer("http://evil@store.example:8700/", store));
  EXPECT_FALSE(IsOnStoreServer("file:///etc/passwd", store));
  EXPECT_FALSE(IsOnStoreServer("", store));
  EXPECT_TRUE(IsOnStoreServer("http://store.example/x", "http://store.example:80"));
  EXPECT_FALSE(IsOnStoreServer("http://store.example/x", "not an address"));
}

// Each test gets a fresh home folder and a state with no resources and no download list, unless
// UseResources replaces the state.
class ShelfCommandHandlerTest : public ::testing::Test {
 protected:
  std::string Answer(std::initializer_list<std::pair<const char*, const char*>> params,
                     cmdserver::CommandResponse* response) {
    // Every request names "index.html" and the test's home folder as its root, so image paths
    // resolve below that home.
    cmdserver::CommandRequest request("index.html", home_.path());
    for (const auto& [name, value] : params) request.Set(name, value);
    handler_->Dispatch(request, response);
    return std::string(response->body());
  }
  // The shelf's state made again with `resources`.
  void UseResources(std::span<const cmdserver::EmbeddedResource> resources) {
    // The handler keeps a reference to the state, so it goes first and never refers to a freed
    // state.
    handler_.reset();
    // The second option is empty, so the state has the movie's resources but still no download
    // list.
    state_ = std::make_unique<ShelfState>(ShelfState::Options{resources, std::nullopt});
    handler_ = std::make_unique<ShelfCommandHandler>(state_.get());
  }

  platform::testing::ScopedHome home_;
  std::unique_ptr<ShelfState> state_ = std::make_unique<ShelfState>(ShelfState::Options{});
  std::unique_ptr<ShelfCommandHandler> handler_ = std::make_unique<ShelfCommandHandler>(state_.get());
};

// These are the movie and the two default images that ServeDocument and the spine redirects look
// for.
constexpr cmdserver::EmbeddedResource kShelfResources[] = {
    {"SHELF_FLASH", "FWS-shelf-movie"},
    {"defaultSpine.jpg", "spine bytes"},
    {"defaultThumb.jpg", "thumb bytes"},
};

// With no download list, the info commands answer an empty body and the per-book commands answer
// "False". "downloadFiles" and "onResetBookFolder" still answer "True". The cases also show that
// the command name is matched exactly: "ontest" and an empty name fall through like "sort".
TEST_F(ShelfCommandHandlerTest, DownloadCommandsWithoutADownloadList) {
  struct Case {
    const char* command;
    const char* body;
  } cases[] = {
      {"downloadInfo", ""},    {"getDownloaded", ""},     {"downloadPause", "False"},
      {"downloadStart", "False"}, {"downloadDelete", "False"}, {"downloadFiles", "True"},
      {"onTest", "OK"},        {"onResetBookFolder", "True"}, {"sort", ""},
      {"", ""},                {"ontest", ""},
  };
  for (const Case& c : cases) {
    cmdserver::CommandResponse response;
    EXPECT_EQ(Answer({{"do", c.command}, {"bookid", "b1"}, {"url", "http://127.0.0.1:8700/x"}},
                     &response),
              c.body)
        << c.command;
    EXPECT_EQ(response.content_type(), "text/html") << c.command;
  }
}

// With no default spine resource, spineImage does not redirect; it answers an empty, cacheable
// JPEG. "Thumb" redirects even without the resource.
TEST_F(ShelfCommandHandlerTest, SpineImagesRedirectToTheDefaultSpineOnlyWhenThereIsOne) {
  cmdserver::CommandResponse without;
  Answer({{"do", "spineImage"}, {"id", "b1"}, {"flag", "spine2"}, {"language", "cn"}}, &without);
  EXPECT_EQ(without.redirect_location(), "");
  EXPECT_EQ(without.content_type(), "image/jpeg");
  EXPECT_TRUE(without.cacheable());

  cmdserver::CommandResponse thumb;
  Answer({{"do", "spineImage"}, {"id", "b1"}, {"flag", "Thumb"}, {"language", "cn"}}, &thumb);
  EXPECT_EQ(thumb.redirect_location(), "/2/Thumb");

  // Once the resources exist, a missing spine2 cover redirects to its default under "/2/".
  UseResources(kShelfResources);
  cmdserver::CommandResponse with;
  Answer({{"do", "spineImage"}, {"id", "b1"}, {"flag", "spine2"}, {"language", "cn"}}, &with);
  EXPECT_EQ(with.redirect_location(), "/2/spine2");

  // An import cut short leaves an empty image: it counts as missing.
  platform::testing::WriteTestFile(home_.path() + "UserData/cn/spine1/b1.jpg", "");
  cmdserver::CommandResponse empty;
  // With no flag, the spine1 folder below UserData/<language>/ is used, and a zero-length file
  // there counts as missing.
  EXPECT_EQ(Answer({{"do", "spineImage"}, {"id", "b1"}, {"language", "cn"}}, &empty), "");
  EXPECT_EQ(empty.redirect_location(), "/2/spine1");
  platform::testing::WriteTestFile(home_.path() + "UserData/cn/spine1/b1.jpg", "cover");
  cmdserver::CommandResponse cover;
  EXPECT_EQ(Answer({{"do", "spineImage"}, {"id", "b1"}, {"language", "cn"}}, &cover), "cover");
  EXPECT_EQ(cover.redirect_location(), "");
}

// Covers are read from UserData/<language>/<flag folder>/<id>.jpg. "FrontCover" finds the
// lower-case frontcover folder and "Thumb" finds thumb, while a flag that is not a plain name
// finds nothing. Ids are split at commas and trimmed.
TEST_F(ShelfCommandHandlerTest, CoversOfAPageComeInOneAnswer) {
  platform::testing::WriteTestFile(home_.path() + "UserData/en/frontcover/b1.jpg", "one");
  platform::testing::WriteTestFile(home_.path() + "UserData/en/frontcover/b3.jpg", "");
  platform::testing::WriteTestFile(home_.path() + "UserData/en/frontcover/b4.jpg", "four!");
  platform::testing::WriteTestFile(home_.path() + "UserData/en/thumb/b2.jpg", "two");
  struct Case {
    const char* ids;
    const char* flag;
    const char* body;
  } cases[] = {
      // Missing, empty and unsafe ids have no image; a repeated id comes once.
      {"b1, b2,b3,,../b1,b1,b4", "FrontCover",
       R"({"covers":{"b1":"b25l","b4":"Zm91ciE="},"separate":[]})"},
      {"b2", "Thumb", R"({"covers":{"b2":"dHdv"},"separate":[]})"},
      {"b1", "../frontcover", R"({"covers":{},"separate":[]})"},
      {"", "frontcover", R"({"covers":{},"separate":[]})"},
  };
  // The batch answer is JSON and is never marked cacheable, unlike a single spineImage.
  for (const Case& c : cases) {
    cmdserver::CommandResponse response;
    EXPECT_EQ(Answer({{"do", "spineImages"}, {"ids", c.ids}, {"flag", c.flag}, {"language", "en"}},
                     &response),
              c.body)
        << c.ids << " " << c.flag;
    EXPECT_EQ(response.content_type(), "application/json");
    EXPECT_FALSE(response.cacheable());
  }

  // A cover longer than one base64 line stays one JSON string.
  platform::testing::WriteTestFile(home_.path() + "UserData/en/frontcover/b5.jpg",
                                   std::string(100, 'x'));
  cmdserver::CommandResponse large;
  const std::string body = Answer(
      {{"do", "spineImages"}, {"ids", "b5"}, {"flag", "frontcover"}, {"language", "en"}}, &large);
  EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos) << body;
  // 100 bytes make 34 base64 groups of four characters (the last group padded), so the string adds
  // 136 characters and no line break.
  EXPECT_EQ(body.size(), std::string(R"({"covers":{"b5":""},"separate":[]})").size() + 136);

  // Images beyond the answer's budget are named for fetching one by one.
  EXPECT_EQ(CoverBatch(home_.path(), "en", "frontcover", {"b4", "b1", "b2"}, 6),
            R"({"covers":{"b4":"Zm91ciE="},"separate":["b1"]})");

  std::string many;
  // The list holds one id more than kMaxCoverBatchIds, so the whole request is refused with an
  // empty body rather than cut short.
  for (size_t i = 0; i <= kMaxCoverBatchIds; ++i) many += "b" + std::to_string(i) + ",";
  cmdserver::CommandResponse refused;
  EXPECT_EQ(Answer({{"do", "spineImages"}, {"ids", many.c_str()}, {"flag", "frontcover"},
                    {"language", "en"}},
                   &refused),
            "");
}

// ServeDocument claims the movie at any case, at the root or below "/0/", and the exact names
// under "/2/". A claimed "/2/" name with no image, such as "/2/thumb" with its wrong case or
// "/2/spine4", is still answered with an empty JPEG. Other prefixes are left to the server.
TEST_F(ShelfCommandHandlerTest, DocumentsOfTheMovie) {
  UseResources(kShelfResources);
  struct Case {
    const char* path;
    bool claimed;
    const char* body;
  } cases[] = {
      {"/Shelf_FLASH.swf", true, "FWS-shelf-movie"}, {"/0/shelf_flash.swf", true, "FWS-shelf-movie"},
      {"/2/Thumb", true, "thumb bytes"},              {"/2/spine1", true, "spine bytes"},
      {"/2/spine3", true, "spine bytes"},             {"/2/thumb", true, ""},
      {"/2/spine4", true, ""},                        {"/3/Thumb", false, ""},
      {"/index.html", false, ""},                     {"/1/Shelf_FLASH.swf", false, ""},
  };
  for (const Case& c : cases) {
    cmdserver::CommandRequest request("index.html", home_.path());
    request.set_path(c.path);
    cmdserver::CommandResponse response;
    EXPECT_EQ(handler_->ServeDocument(request, &response), c.claimed) << c.path;
    EXPECT_EQ(response.body(), c.body) << c.path;
    EXPECT_FALSE(response.cacheable()) << c.path;
    if (std::string_view(c.path).starts_with("/2/")) {
      EXPECT_EQ(response.content_type(), "image/jpeg") << c.path;
    }
  }
}

// The download list exists only between Start and Stop. Changing the book folder afterward does
// not move it: Stop saves DownloadFiles.xml into the folder given to Start.
TEST(ShelfStateTest, KeepsTheDownloadListFromStartToStop) {
  platform::testing::ScopedHome home;
  downloads::ShelfDownloadList::Options downloads;
  downloads.program_directory = home.path();
  ShelfState state({{}, downloads});
  common::CreateFolderTree(home.path() + "Books");
  EXPECT_FALSE(state.running());
  EXPECT_EQ(state.download_list(), nullptr);
  state.Start(home.path() + "Books");
  EXPECT_TRUE(state.running());
  ASSERT_NE(state.download_list(), nullptr);
  EXPECT_EQ(state.folders().book_folder, home.path() + "Books");
  state.set_book_folder(home.path() + "Other");
  EXPECT_EQ(state.book_folder(), home.path() + "Other");
  state.Stop();
  EXPECT_FALSE(state.running());
  EXPECT_EQ(state.download_list(), nullptr);
  // The list was saved as it stopped.
  EXPECT_EQ(platform::GetPathKind(home.path() + "Books/DownloadFiles.xml"),
            platform::PathKind::kFile);
}

// The body is fixed XML with CRLF line ends and the id set in as given.
TEST(CatalogueAddedDocumentTest, IsTheFixedDocument) {
  EXPECT_EQ(ShelfCommandHandler::CatalogueAddedDocument("id-1"),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Root>\r\n<ID>id-1</ID>\r\n"
            "</Root>\r\n");
}

}  // namespace
}  // namespace shelf
