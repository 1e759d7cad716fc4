// SPDX-License-Identifier: MIT
// The reader's start-up in process, against the test store: who reads, the
// sign-in page's outcomes, starting the shelf, registrations and the
// messages. The pages are stood in for by recording objects; the store and
// the reader's command server are real.
#include "reader/reader_app.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "accounts/last_user_file.h"
#include "accounts/testing/account_test_store.h"
#include "bookfile/testing/sample_book.h"
#include "common/codecs.h"
#include "common/http_fetch.h"
#include "common/instance_blocks.h"
#include "platform/code_page.h"
#include "platform/registry.h"
#include "platform/socket.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/scripted_prompter.h"
#include "reader/file_type_registration.h"
#include "reader/reader_strings.h"

namespace reader {
namespace {

using platform::PromptAnswer;

// Opens the book on a thread of its own, as the waiting page does, and
// records what the window would show.
class RecordingWindow : public ReaderWindow {
 public:
  // Joining the thread keeps the interface's promise that RunWaiting returns only after `open` has
  // finished, so the book is open, or has failed, before Run is reached.
  void RunWaiting(const ReaderPages&, const std::function<void()>& open) override {
    std::thread(open).join();
  }
  // Run is called while the reader's command server is still up, so the fetch goes to the real
  // server; the tests expect the sample book's first content to come back as "page one".
  void Run(const ReaderPages& pages, const BookInformation& book) override {
    const std::string& server_address = pages.server_address;
    address = server_address;
    shown = book;
    // The movie's first request while the window runs.
    first_page = common::HttpFetchText(server_address + "/1/" + book.book_id + "/" +
                                       book.first_content);
  }
  std::string address, first_page;
  std::optional<BookInformation> shown;
};

// Answers each sign-in from a script of results; 1 and 2 sign in `uid` with
// token "page-token", 9 (the store page asked to leave) names nobody.
class ScriptedSignIn : public ReaderSignIn {
 public:
  // The script is consumed front first, one result per sign-in page shown.
  explicit ScriptedSignIn(std::deque<int> results, std::string uid = "PAGEUSER")
      : results_(std::move(results)), uid_(std::move(uid)) {}
  // Each call records the port it was given, so a test can count how often the page appeared. Once
  // the script is empty every call answers 0 (cancelled), which ends any loop that would otherwise
  // ask again. Only results 1 and 2 fill in the user; any other result leaves `user` as it was.
  int SignIn(int port, cmdserver::ChannelService*, ReaderUser* user) override {
    ports.push_back(port);
    int result = results_.empty() ? 0 : results_.front();
    if (!results_.empty()) results_.pop_front();
    if (result == 1 || result == 2) {
      user->uid = uid_;
      user->password = "typed";
      user->token = "page-token";
    }
    return result;
  }
  std::vector<int> ports;

 private:
  std::deque<int> results_;
  std::string uid_;
};

class ReaderAppTest : public accounts::testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The port is spread by process id so that parallel test processes do not collide: for pid
    // 12345, 12345 % 2000 = 345 and 345 * 4 = 1380, giving 21380. The range is 20000 to 27996.
    setenv("VELLUM_READER_FIRST_PORT", std::to_string(20000 + getpid() % 2000 * 4).c_str(), 1);
    book_ = home_.path() + "books/B-0001.vellum";
    bookfile::testing::WriteSampleBook(book_, bookfile::testing::SampleBook());
  }
  void TearDown() override {
    // Unsetting the variable lets any later test that does not set it fall back to the reader's
    // usual first port.
    unsetenv("VELLUM_READER_FIRST_PORT");
    AccountTest::TearDown();
  }

  // The program path is fixed so the registry test can predict the command text. The user, the
  // sign-in flag and the block token are copied out before `app` is destroyed at the end of this
  // function.
  int RunReader(std::vector<std::string> arguments) {
    ReaderDependencies deps;
    deps.prompter = &prompter_;
    deps.window = &window_;
    deps.sign_in = &sign_in_;
    deps.open_address = [this](std::string_view address) {
      opened_.emplace_back(address);
      return true;
    };
    deps.start_program = [this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return true;
    };
    deps.clock = &clock_;
    ReaderApp app("/opt/vellum/VelReader", std::move(arguments), std::move(deps));
    int code = app.Run();
    user_ = app.user();
    signed_in_ = app.signed_in();
    // instance_block() may return null, and then the previous token is kept.
    if (app.instance_block()) reader_block_token_ = app.instance_block()->token();
    return code;
  }
  // Each shown prompt is matched by its exact text against the seven message strings. Prompts with
  // any other text are skipped, and ids appear in the order the prompts were shown.
  std::vector<int> PromptIds() const {
    std::vector<int> ids;
    for (const platform::Prompt& prompt : prompter_.shown()) {
      for (int id : {kBookWrecked, kNoConnection, kSignInFailed, kOnlineEditionOnly,
                     kFirewallBlocked, kBadInstallation, kUnknownOpenError}) {
        if (prompt.text == ReaderString(static_cast<ReaderStringId>(id))) ids.push_back(id);
      }
    }
    return ids;
  }
  // The token is the text between "<token>" and "</token>" in the store's answer; 7 is the length
  // of "<token>".
  std::string StoreToken(const std::string& uid, const std::string& pwd) {
    std::string answer = Control("/login/GetUserToken.aspx?uid=" + uid + "&pwd=" + pwd);
    size_t start = answer.find("<token>") + 7;
    return answer.substr(start, answer.find("</token>") - start);
  }

  std::string book_;
  platform::testing::ScriptedPrompter prompter_;
  RecordingWindow window_;
  // With an empty script every sign-in is cancelled, unless a test replaces it.
  ScriptedSignIn sign_in_{{}};
  std::vector<std::string> opened_;
  std::vector<std::vector<std::string>> started_;
  ReaderUser user_;
  bool signed_in_ = false;
  std::string reader_block_token_;
};

TEST_F(ReaderAppTest, FromTheShelfTheReaderTakesTheShelfsTokenEvenAnEmptyOne) {
  // The empty token is the edge case: it is still taken from the shelf's block instead of sending
  // the reader to the sign-in page. The block is recreated in each round because `shelf` is
  // destroyed at the end of the iteration, which the created() check relies on.
  for (const char* token : {"shelf-token", ""}) {
    auto shelf = platform::SingleInstanceBlock::CreateOrOpen(common::kShelfBlockName);
    ASSERT_TRUE(shelf && shelf->created());
    shelf->set_token(token);
    EXPECT_EQ(RunReader({"READER*" + book_}), 0);
    EXPECT_EQ(user_.uid, "READER");
    EXPECT_EQ(user_.token, token);
    EXPECT_FALSE(signed_in_);
    EXPECT_TRUE(sign_in_.ports.empty());
    ASSERT_TRUE(window_.shown);
    EXPECT_NE(window_.shown->document.find("<uid>READER</uid>"), std::string::npos);
    EXPECT_EQ(window_.first_page, "page one");
  }
  // Without a running shelf there is no token.
  EXPECT_EQ(RunReader({"READER*" + book_}), 0);
  // By now both shelf blocks are gone, so no block is there to give a token.
  EXPECT_EQ(user_.token, "");
}

// The shelf names the user in the system code page; the reader keeps it in
// UTF-8, as the page's document and the library take it.
TEST_F(ReaderAppTest, AUserNamedInTheSystemCodePageIsKeptInUtf8) {
  // The system code page is switched back before the first ASSERT, because that ASSERT could leave
  // the test early and leave GBK in place for later tests.
  platform::SetSystemCodePage(platform::kCodePageGbk);
  const std::string gbk_uid =
      *platform::ConvertCodePage("读者", platform::kCodePageUtf8, platform::kCodePageGbk);
  EXPECT_EQ(RunReader({gbk_uid + "*" + book_}), 0);
  platform::SetSystemCodePage(platform::kCodePageUtf8);
  EXPECT_EQ(user_.uid, "读者");
  ASSERT_TRUE(window_.shown);
  EXPECT_NE(window_.shown->document.find("<uid>读者</uid>"), std::string::npos);
}

TEST_F(ReaderAppTest, AnOnlineAddressesTokenSignsInAtTheStore) {
  AddStoreMember("alice", "pw1");
  std::string token = StoreToken("alice", "pw1");
  ASSERT_FALSE(token.empty());
  // No online fetch stands behind the reader yet, so the open fails with the
  // network message after the user was taken from the store.
  EXPECT_EQ(RunReader({"velonline://127.0.0.1/read?id=B-1&token=" + token}), 1);
  EXPECT_TRUE(signed_in_);
  EXPECT_EQ(user_.uid, "alice");
  EXPECT_FALSE(user_.token.empty());
  // The reader's own instance block ends up carrying the same token as the user.
  EXPECT_EQ(reader_block_token_, user_.token);
  EXPECT_EQ(PromptIds(), std::vector<int>{kNoConnection});
  EXPECT_TRUE(sign_in_.ports.empty());
}

TEST_F(ReaderAppTest, ARefusedTokenFallsBackToTheSignInPage) {
  // The store refuses "unknown", so the sign-in page is shown exactly once. The default script
  // cancels it, which ends the run with 0 and shows no window.
  EXPECT_EQ(RunReader({"velonline://127.0.0.1/read?id=B-1&token=unknown"}), 0);
  EXPECT_FALSE(signed_in_);
  EXPECT_EQ(sign_in_.ports.size(), 1u);
  EXPECT_FALSE(window_.shown);
}

TEST_F(ReaderAppTest, TheLastUserFileServesForOneHour) {
  // 3600 and 3601 seconds sit on either side of the one-hour limit: a file exactly one hour old is
  // still used, one second more is not. The script {0} cancels the page in the older case.
  for (int age : {3600, 3601}) {
    ASSERT_TRUE(accounts::WriteLastUser("lastuser", "last-token", clock_.Now() - age));
    sign_in_ = ScriptedSignIn({0});
    RunReader({book_});
    if (age == 3600) {
      EXPECT_TRUE(sign_in_.ports.empty());
      EXPECT_EQ(user_.uid, "lastuser");
      EXPECT_EQ(user_.token, "last-token");
      EXPECT_TRUE(window_.shown);
    } else {
      EXPECT_EQ(sign_in_.ports.size(), 1u) << "the sign-in page appears";
    }
    // shown is reset so that the next round's check cannot pass on the previous round's book.
    window_.shown.reset();
  }
}

TEST_F(ReaderAppTest, ASignInRecordsTheLastUserWithoutThePassword) {
  sign_in_ = ScriptedSignIn({1});
  EXPECT_EQ(RunReader({book_}), 0);
  ASSERT_EQ(sign_in_.ports.size(), 1u);
  // The page is served by the reader's own command server.
  EXPECT_EQ(window_.address, "http://127.0.0.1:" + std::to_string(sign_in_.ports[0]));
  EXPECT_EQ(user_.uid, "PAGEUSER");
  std::optional<accounts::LastUser> last = accounts::ReadLastUser();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->uid, "PAGEUSER");
  EXPECT_EQ(last->token, "page-token");
  EXPECT_EQ(last->password, "");
  ASSERT_TRUE(window_.shown);
  EXPECT_EQ(window_.shown->document.find("typed"), std::string::npos);
  EXPECT_EQ(window_.shown->document.find("page-token"), std::string::npos);
}

TEST_F(ReaderAppTest, LeavingTheStorePageKeepsTheLastUser) {
  // Too old for the reader to go on as, but the shelf restores from it.
  ASSERT_TRUE(accounts::WriteLastUser("lastuser", "last-token", clock_.Now() - 7200));
  // Result 9 brings up the sign-in-failed message, kYes asks again, and 0 then cancels. That gives
  // two pages and one message, and the old last-user file stays untouched.
  sign_in_ = ScriptedSignIn({9, 0});
  prompter_ = platform::testing::ScriptedPrompter({PromptAnswer::kYes});
  RunReader({book_});
  EXPECT_EQ(sign_in_.ports.size(), 2u);
  EXPECT_EQ(PromptIds(), std::vector<int>{kSignInFailed});
  std::optional<accounts::LastUser> last = accounts::ReadLastUser();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->uid, "lastuser");
  EXPECT_EQ(last->token, "last-token");
}

// Each case lists the page results, the answers to the failure message, the expected count of
// pages shown and the expected count of messages shown.
TEST_F(ReaderAppTest, SignInFailuresAskAgainAtMostFourTimes) {
  struct Case {
    std::deque<int> results;
    std::deque<PromptAnswer> answers;
    size_t sign_ins;
    size_t messages;
  } cases[] = {
      {{0}, {}, 1, 0},                                     // cancelled: ends at once
      {{-1, -1}, {PromptAnswer::kYes, PromptAnswer::kNo}, 2, 2},
      {{-1, 9, -1, -1, -1}, {PromptAnswer::kYes, PromptAnswer::kYes, PromptAnswer::kYes,
                             PromptAnswer::kYes, PromptAnswer::kYes}, 4, 4},
      {{-1, 2}, {PromptAnswer::kYes}, 2, 1},               // signed in on the second try
  };
  // prompter_ and sign_in_ are replaced in every round, but window_ is not. Only the last case
  // signs in, so the final check can only be met by that case.
  for (Case& c : cases) {
    sign_in_ = ScriptedSignIn(c.results);
    prompter_ = platform::testing::ScriptedPrompter(c.answers);
    RunReader({book_});
    EXPECT_EQ(sign_in_.ports.size(), c.sign_ins);
    EXPECT_EQ(PromptIds(), std::vector<int>(c.messages, kSignInFailed));
  }
  EXPECT_TRUE(window_.shown);
}

TEST_F(ReaderAppTest, WithoutABookTheShelfStartsOrIsOffered) {
  // With no shelf program present the reader offers the online edition, with No as the default
  // answer. Since the shelf is not started and no address is opened, the offer is declined.
  EXPECT_EQ(RunReader({}), 0);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(PromptIds(), std::vector<int>{kOnlineEditionOnly});
  EXPECT_EQ(prompter_.shown()[0].default_answer, PromptAnswer::kNo);
  EXPECT_TRUE(opened_.empty());

  prompter_ = platform::testing::ScriptedPrompter({PromptAnswer::kYes});
  // Blanks alone trim to an empty line, which also counts as no book; this time the Yes answer
  // opens the store's download page.
  RunReader({"  "});
  EXPECT_EQ(opened_, std::vector<std::string>{store_->Url("/softdown.aspx")});

  // Once a shelf program exists in the directory the test expects to be searched, it is started by
  // its full path and no prompt is shown.
  platform::testing::WriteTestFile(home_.path() + kShelfProgramName, "#!/bin/sh\n");
  prompter_ = platform::testing::ScriptedPrompter();
  EXPECT_EQ(RunReader({}), 0);
  EXPECT_EQ(started_, std::vector<std::vector<std::string>>{{home_.path() + kShelfProgramName}});
  EXPECT_TRUE(prompter_.shown().empty());
  EXPECT_FALSE(window_.shown);
}

TEST_F(ReaderAppTest, RegistersTheFileTypeAndSchemeButNotForExit) {
  using platform::RegistryHive;
  const std::string classes = std::string(kClassesKey) + "\\";
  // "EXIT" ends the run before any file type or scheme is registered.
  EXPECT_EQ(RunReader({"EXIT"}), 0);
  EXPECT_FALSE(platform::RegistryKeyExists(RegistryHive::kLocalMachine, classes + ".vellum"));

  // A fresh last-user file lets the book open without the sign-in page.
  ASSERT_TRUE(accounts::WriteLastUser("lastuser", "t", clock_.Now()));
  EXPECT_EQ(RunReader({book_}), 0);
  auto text = [&](const std::string& key, const std::string& name) {
    auto value = platform::ReadRegistryValue(RegistryHive::kLocalMachine, classes + key, name);
    return value ? value->data : std::string("(missing)");
  };
  const std::string command = "\"/opt/vellum/VelReader\" %1";
  EXPECT_EQ(text("Vellum.Document", ""), "Vellum Document");
  EXPECT_EQ(text("Vellum.Document\\DefaultIcon", ""), "/opt/vellum/VelReader,0");
  EXPECT_EQ(text("Vellum.Document\\shell\\open\\command", ""), command);
  EXPECT_EQ(text(".vellum", ""), "Vellum.Document");
  EXPECT_EQ(text(".vellum", "Content Type"), "application/x-vellum");
  EXPECT_EQ(text(".vellum\\shell\\open", ""), "");
  EXPECT_EQ(text(".vellum\\shell\\open\\command", ""), command);
  EXPECT_EQ(text("velonline", ""), "URL: Vellums Online Protocol");
  EXPECT_EQ(text("velonline", "URL Protocol"), "");
  // EditFlags is compared as exactly four raw bytes: 0x02 followed by three zeros.
  EXPECT_EQ(text("velonline", "EditFlags"), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(text("velonline\\DefaultIcon", ""), "/opt/vellum/VelReader,0");
  EXPECT_EQ(text("velonline\\shell\\open\\command", ""), command);
}

TEST_F(ReaderAppTest, NoPortForTheServerShowsTheFirewallMessage) {
  // From the last port there is nowhere further to go, and it is taken.
  constexpr uint16_t kLastPort = 65535;
  int error = 0;
  platform::Socket taken = platform::Socket::CreateTcp(&error);
  taken.Bind({platform::kLoopbackAddress, kLastPort});  // in use already serves too
  taken.Listen();
  // Starting at 65535, the port policy allows (65535 - 65535) / step + 1 = 1 attempt. That one
  // port is already taken by the socket bound above, so the server cannot start.
  setenv("VELLUM_READER_FIRST_PORT", std::to_string(kLastPort).c_str(), 1);
  struct Case {
    PromptAnswer answer;
    std::vector<std::string> opened;
  } cases[] = {
      {PromptAnswer::kNo, {}},
      {PromptAnswer::kYes, {store_->Url("/download/firewall/")}},
  };
  for (const Case& c : cases) {
    prompter_ = platform::testing::ScriptedPrompter({c.answer});
    opened_.clear();
    EXPECT_EQ(RunReader({"READER*" + book_}), 1);
    EXPECT_EQ(PromptIds(), std::vector<int>{kFirewallBlocked});
    // The firewall message offers Yes and No. Yes opens the firewall page at the store; No opens
    // nothing. Either way the run ends with 1 and no window.
    EXPECT_EQ(prompter_.shown()[0].buttons, platform::PromptButtons::kYesNo);
    EXPECT_EQ(opened_, c.opened);
    EXPECT_FALSE(window_.shown);
  }
}

TEST_F(ReaderAppTest, ABrokenBookShowsItsMessage) {
  ASSERT_TRUE(accounts::WriteLastUser("lastuser", "t", clock_.Now()));
  // The file's text is not a book header, so the open fails with the book-wrecked message.
  platform::testing::WriteTestFile(home_.path() + "books/broken.vellum", "no header");
  EXPECT_EQ(RunReader({home_.path() + "books/broken.vellum"}), 1);
  EXPECT_EQ(PromptIds(), std::vector<int>{kBookWrecked});
  EXPECT_FALSE(window_.shown);
}

}  // namespace
}  // namespace reader
