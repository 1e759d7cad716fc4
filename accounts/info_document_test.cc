// SPDX-License-Identifier: MIT
#include "accounts/info_document.h"

#include <gtest/gtest.h>

#include "accounts/testing/golden_file.h"
#include "common/settings.h"
#include "platform/testing/scoped_home.h"

namespace accounts {
namespace {

using testing::Golden;

// Fixed values keep the golden files stable from run to run.
InfoServerValues Server() {
  InfoServerValues server;
  server.port = 179;
  server.web_link = "http://127.0.0.1:8700";
  server.version = "10.0.0.1";
  server.today = true;
  server.app_url = "http://127.0.0.1:8700/login";
  server.found_old_books = false;
  return server;
}

TEST(InfoDocumentTest, FormAMatchesItsGoldenFile) {
  SignedInUser user;
  user.uid = "reader01";
  // The display name contains markup, an ampersand and quotes, so the golden file shows how each
  // is escaped.
  user.nid = "Li <b>Ming</b> & \"co\"";
  user.token = "T0KEN";
  user.total_points = 120;
  // A negative balance checks that the figure is written as "-5".
  user.remain_credits = -5;
  user.book_count = 3;
  user.hires = "--";
  user.email = "li@example.org";
  user.my_image = "Image1.gif";
  EXPECT_EQ(BuildInfoDocument(user, Server()), Golden("info_form_a.xml"));
}

TEST(InfoDocumentTest, FormBWrapsTheAnswerAndDropsLineBreaks) {
  InfoServerValues server = Server();
  server.today = false;
  server.found_old_books = true;
  // The answer has CR LF pairs, including a trailing one, and an already escaped "&amp;" that must
  // pass through without being escaped a second time.
  EXPECT_EQ(BuildAnswerInfoDocument(
                "<UserInfo>\r\n<Result>0</Result>\r\n<nid>a&amp;b</nid></UserInfo>\r\n", server),
            Golden("info_form_b_values.xml"));
}

TEST(InfoDocumentTest, TodayFollowsTheProfile) {
  platform::testing::ScopedHome home;
  // Before the write below, the profile has no bToday entry, so the default of 1 applies and
  // `today` is true.
  EXPECT_TRUE(CurrentServerValues(1, "v", false).today);  // absent: shown
  common::ShelfProfile().WriteInt("COMMON", "bToday", 0);
  // Once bToday is 0, `today` reads false. The addresses are compared with the same profile
  // functions rather than with literal text.
  InfoServerValues values = CurrentServerValues(181, "10.0.0.1", true);
  EXPECT_FALSE(values.today);
  EXPECT_EQ(values.port, 181);
  EXPECT_EQ(values.web_link, common::StoreWebAddress());
  EXPECT_EQ(values.app_url, common::StoreLoginAddress());
}

}  // namespace
}  // namespace accounts
