// SPDX-License-Identifier: MIT
// The command table in process: the reading of paging numbers, the store
// check of "downloadFiles", and the answers that depend on what the command
// server holds (no download list, no default spine image).
#include "shelf/shelf_command_handler.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/testing/scoped_home.h"

namespace shelf {
namespace {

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

class ShelfCommandHandlerTest : public ::testing::Test {
 protected:
  std::string Answer(std::initializer_list<std::pair<const char*, const char*>> params,
                     cmdserver::CommandResponse* response) {
    cmdserver::CommandRequest request("index.html", home_.path());
    for (const auto& [name, value] : params) request.Set(name, value);
    handler_.Dispatch(request, response);
    return std::string(response->body());
  }

  platform::testing::ScopedHome home_;
  cmdserver::LocalCommandServer server_{cmdserver::LocalCommandServer::Options{}};
  ShelfCommandHandler handler_{[this] { return &server_; }};
};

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

TEST_F(ShelfCommandHandlerTest, SpineImagesRedirectToTheDefaultSpineOnlyWhenThereIsOne) {
  cmdserver::CommandResponse without;
  Answer({{"do", "spineImage"}, {"id", "b1"}, {"flag", "spine2"}, {"language", "cn"}}, &without);
  EXPECT_EQ(without.redirect_location(), "");
  EXPECT_EQ(without.content_type(), "image/jpeg");
  EXPECT_TRUE(without.cacheable());

  cmdserver::CommandResponse thumb;
  Answer({{"do", "spineImage"}, {"id", "b1"}, {"flag", "Thumb"}, {"language", "cn"}}, &thumb);
  EXPECT_EQ(thumb.redirect_location(), "/2/Thumb");

  server_.set_default_spine("spine bytes");
  cmdserver::CommandResponse with;
  Answer({{"do", "spineImage"}, {"id", "b1"}, {"flag", "spine2"}, {"language", "cn"}}, &with);
  EXPECT_EQ(with.redirect_location(), "/2/spine2");

  // An import cut short leaves an empty image: it counts as missing.
  platform::testing::WriteTestFile(home_.path() + "UserData/cn/spine1/b1.jpg", "");
  cmdserver::CommandResponse empty;
  EXPECT_EQ(Answer({{"do", "spineImage"}, {"id", "b1"}, {"language", "cn"}}, &empty), "");
  EXPECT_EQ(empty.redirect_location(), "/2/spine1");
  platform::testing::WriteTestFile(home_.path() + "UserData/cn/spine1/b1.jpg", "cover");
  cmdserver::CommandResponse cover;
  EXPECT_EQ(Answer({{"do", "spineImage"}, {"id", "b1"}, {"language", "cn"}}, &cover), "cover");
  EXPECT_EQ(cover.redirect_location(), "");
}

TEST(CatalogueAddedDocumentTest, IsTheFixedDocument) {
  EXPECT_EQ(ShelfCommandHandler::CatalogueAddedDocument("id-1"),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Root>\r\n<ID>id-1</ID>\r\n"
            "</Root>\r\n");
}

}  // namespace
}  // namespace shelf
