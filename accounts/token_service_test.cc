// SPDX-License-Identifier: MIT
#include "accounts/token_service.h"

#include <gtest/gtest.h>

#include "accounts/info_document.h"
#include "accounts/testing/golden_file.h"
#include "accounts/password_verifier.h"
#include "accounts/testing/account_test_store.h"
#include "common/codecs.h"
#include "platform/file_system.h"

namespace accounts {
namespace {

class TokenServiceTest : public testing::AccountTest {
 protected:
  // Resets the store's cancel flag before each request, so a Cancel made earlier does not turn the
  // request into 1. The ID is form-encoded as the page would send it.
  int Request(MemberStore* store, const std::string& uid, const std::string& pwd, int level = 3) {
    store->ResetCancel();
    return RequestToken(store, common::UrlEncodeForm(uid), pwd, level, clock_);
  }
};

TEST_F(TokenServiceTest, SignsInWithThePasswordAndRemembersAVerifier) {
  // The '&' and '+' in the password check that the password survives percent-encoding; the extra
  // parameters give the store's account figures.
  AddStoreMember("li_ming", "p&ss+word", "&nid=Li%20Ming&points=7&balance=3&books=2");
  MemberStore store;
  store.Load();
  ASSERT_EQ(Request(&store, "li_ming", "p&ss+word"), 0);
  auto current = store.CurrentMember();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->uid, "li_ming");
  EXPECT_EQ(current->nid, "Li Ming");
  EXPECT_EQ(current->total_points, 7);
  EXPECT_EQ(current->remain_credits, 3);
  EXPECT_EQ(current->book_count, 2);
  // The stored level is the one passed to Request (3).
  EXPECT_EQ(current->auto_level, 3);
  EXPECT_FALSE(current->token.empty());
  EXPECT_TRUE(CheckPassword("p&ss+word", current->password_verifier));

  // Written to the member file; signing in again updates the same member.
  MemberStore again;
  again.Load();
  // The member file is found again with the ID in capitals, and a request made with that spelling
  // updates the same member.
  ASSERT_TRUE(again.FindMember("LI_MING"));
  ASSERT_EQ(Request(&again, "LI_MING", "p&ss+word", 1), 0);
  MemberStore third;
  third.Load();
  EXPECT_EQ(third.FindMember("li_ming")->auto_level, 1);
  // The token in the file is the one from the latest sign-in.
  EXPECT_EQ(third.FindMember("li_ming")->token, again.CurrentMember()->token);
}

TEST_F(TokenServiceTest, FailuresLeaveTheStoreAlone) {
  struct Case {
    const char* fault;
    int result;
  } cases[] = {
      {"", 1},              // wrong password
      {"not-xml", 9},
      {"empty", 9},
      {"no-userinfo", 9},   // no Result: no answer, never a record's earlier one
      {"no-result", 9},
      {"busy", 5},
      {"minus-one", -1},    // the store's own -1 is a failure like any other
      {"other-user", 9},    // a success for someone else is none for this user
  };
  // Each fault mode is set at the store before a fresh store is loaded. With a fault the right
  // password "vellum" is sent, so only the fault decides the result; the empty mode uses a wrong
  // password.
  for (const Case& c : cases) {
    Control(std::string("/control/account-fault?mode=") + c.fault);
    MemberStore store;
    store.Load();
    ASSERT_EQ(Request(&store, "reader", *c.fault ? "vellum" : "wrong"), c.result) << c.fault;
    EXPECT_FALSE(store.CurrentMember()) << c.fault;
    EXPECT_FALSE(store.FindMember("reader")) << c.fault;
  }
  // No case wrote a member file at all.
  EXPECT_EQ(platform::GetPathKind(MemberFilePath()), platform::PathKind::kMissing);
}

TEST_F(TokenServiceTest, MissingElementsKeepWhatWasKnown) {
  MemberStore store;
  store.Load();
  ASSERT_EQ(Request(&store, "reader", "vellum"), 0);
  std::string token = store.CurrentMember()->token;

  // Result 0 without a token: the member keeps its token.
  Control("/control/account-fault?mode=no-token");
  // The no-token fault still signs in, and the member keeps its earlier token because the answer
  // did not overwrite it.
  ASSERT_EQ(Request(&store, "reader", "vellum"), 0);
  EXPECT_EQ(store.FindMember("reader")->token, token);

  // No Result at all: not signed in, though the member's last exchange was a
  // success; the member stays as it was.
  Control("/control/account-fault?mode=no-result");
  EXPECT_EQ(Request(&store, "reader", "vellum"), 9);
  EXPECT_EQ(store.FindMember("reader")->token, token);
  Control("/control/account-fault?mode=other-user");
  // A success for another user gives 9 and leaves the current member as "reader".
  EXPECT_EQ(Request(&store, "reader", "vellum"), 9);
  EXPECT_EQ(store.CurrentMember()->uid, "reader");
}

TEST_F(TokenServiceTest, NetworkDownGivesNine) {
  TakeNetworkDown();
  MemberStore store;
  store.Load();
  // With the profile pointing at a port with no listener, the empty answer gives 9.
  EXPECT_EQ(Request(&store, "reader", "vellum"), 9);
}

TEST_F(TokenServiceTest, CancelledRequestsReportOneAndChangeNothing) {
  MemberStore store;
  store.Load();
  store.Cancel();
  // Calls RequestToken directly to skip Request's ResetCancel, so the flag set just above is still
  // in force.
  EXPECT_EQ(RequestToken(&store, "reader", "vellum", 3, clock_), 1);
  EXPECT_FALSE(store.CurrentMember());
}

TEST_F(TokenServiceTest, TokenFormsAndStorePageAddresses) {
  MemberStore store;
  store.Load();
  ASSERT_EQ(Request(&store, "reader", "vellum"), 0);
  std::string token = store.CurrentMember()->token;
  // Each form is asked with the token the previous answer returned.
  for (const char* parameter : {"Token", "token"}) {
    TokenAnswer answer = FetchTokenWithToken(parameter, token, MemberRecord::New(0));
    EXPECT_EQ(answer.result, 0) << parameter;
    EXPECT_EQ(answer.record.uid, "reader");
    EXPECT_NE(answer.user_info_element.find("<UserInfo>"), std::string::npos);
    token = answer.record.token;
  }
  // An unknown token gets the store's wrong-credentials result, 1.
  EXPECT_EQ(FetchTokenWithToken("Token", "unknown", MemberRecord::New(0)).result, 1);

  // A store page's sign-in address: current, but not written to the file.
  MemberStore other;
  other.Load();
  // Builds a dologon address that points at the test store's own token service.
  std::string address =
      DologonAddress("vellums://dologon/127.0.0.1:" + std::to_string(store_->port()) +
                     "/login/GetUserToken.aspx?token=" + token);
  ASSERT_EQ(SignInByUrl(&other, address, clock_), 0);
  EXPECT_EQ(other.CurrentMember()->uid, "reader");
  MemberStore reread;
  reread.Load();
  // The file still holds the token from `store`, so SignInByUrl wrote nothing to it.
  EXPECT_EQ(reread.FindMember("reader")->token, store.CurrentMember()->token);
  EXPECT_EQ(SignInByUrl(&other, store_->Url("/login/GetUserToken.aspx?token=bad"), clock_), 1);
  // A success that names nobody, or that lacks UserInfo or Result, signs nobody in.
  for (const char* fault : {"no-userinfo", "no-result", "minus-one"}) {
    Control(std::string("/control/account-fault?mode=") + fault);
    MemberStore fresh;
    EXPECT_NE(SignInByUrl(&fresh, address, clock_), 0) << fault;
    EXPECT_FALSE(fresh.CurrentMember()) << fault;
  }
}

TEST_F(TokenServiceTest, AnswerFormOfTheInformationDocument) {
  // The ID and name hold '<', '&' and markup, so the golden file checks how the element is
  // serialised and carried into the information document.
  Control("/control/member?uid=x%3Cy&pwd=pw&nid=A%26B%20%3Cb%3E&points=1&balance=2&books=3"
          "&hires=h&email=e%40x&img=i.gif");
  TokenAnswer answer = FetchTokenWithPassword("x%3Cy", "pw", MemberRecord::New(0));
  ASSERT_EQ(answer.result, 0);
  std::string element = answer.user_info_element;
  // Tokens differ from run to run; the golden file holds a fixed one.
  size_t at = element.find(answer.record.token);
  ASSERT_NE(at, std::string::npos);
  element.replace(at, answer.record.token.size(), "TOKEN");
  InfoServerValues server;
  server.port = 180;
  server.web_link = "http://store";
  server.version = "10.0.0.1";
  server.app_url = "http://store/login";
  EXPECT_EQ(BuildAnswerInfoDocument(common::Utf8ToAnsi(element), server),
            testing::Golden("info_form_b.xml"));
}

TEST(TokenAddressTest, CredentialsLeaveThisMachineOnlyOverHttps) {
  EXPECT_EQ(SecureAddress("http://127.0.0.1:8700/login"), "http://127.0.0.1:8700/login");
  EXPECT_EQ(SecureAddress("http://localhost/x"), "http://localhost/x");
  // Another machine's http address becomes https; the query is kept unchanged.
  EXPECT_EQ(SecureAddress("http://store.example/login/a?b=1"),
            "https://store.example/login/a?b=1");
  EXPECT_EQ(SecureAddress("http://store.example:8080/a"), "https://store.example:8080/a");
  EXPECT_EQ(SecureAddress("https://store.example/a"), "https://store.example/a");
  EXPECT_EQ(DologonAddress("vellums://dologon/h:1/p?q=1&r=2"), "http://h:1/p?q=1&r=2");
  EXPECT_EQ(DologonAddress("xx vellums://dologon/h"), "http://h");
  EXPECT_EQ(DologonAddress("vellums://dologon/"), "");
  EXPECT_EQ(DologonAddress("vellums://other/h"), "");
}

TEST(TokenAnswerTest, ReadsPresentChildrenOnly) {
  TokenAnswer answer;
  answer.record.token = "old";
  answer.record.result = 4;
  // The record's result of 4 and its token "old" are not taken as the answer: with no Result the
  // answer is 9. Only the children present change the record.
  ReadTokenAnswer("<UserInfo><Integral>12abc</Integral><Balance>x</Balance></UserInfo>", &answer);
  EXPECT_EQ(answer.result, 9);  // the record's earlier result is not the answer's
  EXPECT_EQ(answer.record.token, "old");
  EXPECT_EQ(answer.record.total_points, 12);
  EXPECT_EQ(answer.record.remain_credits, 0);
  // A document whose UserInfo is never closed gives 9, even though it holds Result 1.
  ReadTokenAnswer("<UserInfo><Result>1</Result>", &answer);
  EXPECT_EQ(answer.result, 9);
  // Success needs a user: the answer's, or the one the record was asked for.
  answer.record = MemberRecord::New(0);
  ReadTokenAnswer("<UserInfo><Result>0</Result><token>t</token></UserInfo>", &answer);
  EXPECT_EQ(answer.result, 9);
  answer.record.uid = "zoe";
  // The same answer succeeds once the record already names a user, because ReadTokenAnswer checks
  // the record's uid after the read.
  ReadTokenAnswer("<UserInfo><Result>0</Result><token>t</token></UserInfo>", &answer);
  EXPECT_EQ(answer.result, 0);
}

}  // namespace
}  // namespace accounts
