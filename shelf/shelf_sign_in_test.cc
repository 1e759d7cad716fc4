// SPDX-License-Identifier: MIT
// The shelf's sign-in over a run, against the test store: the token refresh
// after a local sign-in reaching the shelf's state and instance block, the
// change of user, and the last-user file from one run to the next. The real
// application object, sign-in service and instance block; the window is a
// small stand-in whose movie is always ready.
#include <gtest/gtest.h>

#include "accounts/last_user_file.h"
#include "accounts/member_store.h"
#include "accounts/testing/account_test_store.h"
#include "accounts/token_service.h"
#include "common/codecs.h"
#include "common/instance_blocks.h"
#include "common/settings.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/single_instance_block.h"
#include "platform/testing/scripted_prompter.h"
#include "shelf/command_line.h"
#include "shelf/console_shelf_window.h"
#include "shelf/page_sign_in.h"
#include "shelf/shelf_app.h"
#include "shelf/window_message.h"

namespace shelf {
namespace {

using std::chrono::milliseconds;

class TestWindow : public MainWindow {
 public:
  explicit TestWindow(platform::MessageLoop* loop) : loop_(loop) {}
  void Run(ShelfApp& app) override {
    if (script) script(app);
  }
  void BringToFront() override { ++brought_to_front; }
  void RequestClose() override {
    ++close_requests;
    loop_->EndRun(0);
  }
  // The information document goes to the movie: the step a test waits for.
  void OnThreadMessage(const platform::ThreadMessage& m) override {
    if (WindowMessageOf(m) == WindowMessage::kSendInfoDocument) {
      ++documents_sent;
      loop_->EndRun(0);
    }
  }
  bool MovieReady() const override { return true; }

  std::function<void(ShelfApp&)> script;
  int documents_sent = 0;
  int brought_to_front = 0;
  int close_requests = 0;

 private:
  platform::MessageLoop* loop_;
};

class ShelfSignInTest : public accounts::testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    setenv("VELLUM_FIRST_PORT", std::to_string(10000 + getpid() % 400 * 50).c_str(), 1);
    queue_ = platform::MessageQueue::Create();
    ASSERT_TRUE(queue_);
    loop_ = std::make_unique<platform::MessageLoop>(queue_.get());
    window_ = std::make_unique<TestWindow>(loop_.get());
    sign_in_ = std::make_unique<PageSignIn>(
        &channels_, [this](const std::string& address) { page_(address); }, loop_.get(), &clock_);
    sign_in_->set_network_test([] { return true; });
  }
  void TearDown() override {
    sign_in_.reset();
    unsetenv("VELLUM_FIRST_PORT");
    AccountTest::TearDown();
  }

  // The sign-in page, when it is shown, signs in as `uid`.
  void PageSignsInAs(const std::string& uid, const std::string& password) {
    scripted_.push_back(std::make_unique<accounts::testing::ScriptedPage>(&channels_));
    page_ = scripted_.back()->Shower(uid, password);
  }
  // Remembers `uid` in the member file with automatic sign-in, as a sign-in
  // of an earlier run would; returns the token it was given.
  std::string Remember(const std::string& uid, const std::string& password) {
    accounts::MemberStore store;
    store.Load();
    store.ResetCancel();
    EXPECT_EQ(accounts::RequestToken(&store, uid, password, 3, clock_), 0);
    return store.CurrentMember()->token;
  }
  std::unique_ptr<ShelfApp> MakeApp(std::vector<std::string> arguments,
                                    MainWindow* window = nullptr) {
    ShelfDependencies d;
    d.loop = loop_.get();
    d.prompter = &prompter_;
    d.window = window ? window : window_.get();
    d.sign_in = sign_in_.get();
    return std::make_unique<ShelfApp>("/opt/vellum/VelShelf", std::move(arguments), d);
  }
  static std::string BlockToken() {
    auto block = platform::SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true);
    return block ? block->token() : "(no block)";
  }

  cmdserver::AccessKey key_;
  cmdserver::ChannelService channels_{&key_, nullptr, "en", milliseconds(200)};
  std::function<void(const std::string&)> page_ = [](const std::string&) {
    ADD_FAILURE() << "the sign-in page was shown";
  };
  std::vector<std::unique_ptr<accounts::testing::ScriptedPage>> scripted_;
  std::unique_ptr<platform::MessageQueue> queue_;
  std::unique_ptr<platform::MessageLoop> loop_;
  std::unique_ptr<TestWindow> window_;
  platform::testing::ScriptedPrompter prompter_;
  std::unique_ptr<PageSignIn> sign_in_;
};

TEST_F(ShelfSignInTest, RefreshAfterALocalSignInPublishesTheNewToken) {
  std::string remembered = Remember("reader", "vellum");
  auto app = MakeApp({});
  std::string block_before, block_after;
  window_->script = [&](ShelfApp& a) {
    block_before = BlockToken();
    a.StartTokenRefresh();
    a.StartTokenRefresh();  // once per run
    loop_->Run();
    block_after = BlockToken();
  };
  // Signed in by itself: the member is marked for automatic sign-in.
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(block_before, "") << "a local sign-in publishes no token";
  EXPECT_EQ(window_->documents_sent, 1);
  EXPECT_EQ(app->sign_in_state(), 1);
  const std::string& token = app->user().token;
  EXPECT_NE(token, remembered);
  EXPECT_EQ(block_after, token);
  EXPECT_EQ(app->user().total_points, 100);
  EXPECT_TRUE(app->startup_info_document().starts_with(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Info><UserInfo>"));
  EXPECT_NE(app->startup_info_document().find("<token>" + token + "</token>"),
            std::string::npos);
  EXPECT_EQ(accounts::ReadMemberForUser("reader")->token, token);
  // The movie was ready at once: one wait of half a second, then the exchange.
  EXPECT_EQ(clock_.sleeps(), std::vector<milliseconds>{milliseconds(500)});
  app->ExitInstance();
}

TEST_F(ShelfSignInTest, ChangeOfUserReplacesTheSessionEverywhere) {
  AddStoreMember("other", "pw2");
  PageSignsInAs("reader", "vellum");
  auto app = MakeApp({});
  std::string reader_token, reader_document;
  window_->script = [&](ShelfApp& a) {
    reader_token = a.user().token;
    reader_document = a.startup_info_document();
    PageSignsInAs("other", "pw2");
    a.ChangeUser();
    loop_->Run();  // the new document goes to the movie

    // The same user again changes nothing.
    std::string document = a.startup_info_document();
    PageSignsInAs("other", "pw2");
    a.ChangeUser();
    EXPECT_EQ(a.startup_info_document(), document);
  };
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(window_->documents_sent, 1);
  EXPECT_EQ(app->sign_in_state(), 1);
  EXPECT_EQ(app->user().uid, "other");
  EXPECT_NE(app->user().token, reader_token);
  EXPECT_EQ(BlockToken(), app->user().token);
  EXPECT_NE(app->startup_info_document(), reader_document);
  EXPECT_NE(app->startup_info_document().find("<name>other</name>"), std::string::npos);
  auto last = accounts::ReadLastUser();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->uid, "other");
  EXPECT_EQ(last->token, app->user().token);
  app->ExitInstance();
}

TEST_F(ShelfSignInTest, ChangeToARememberedUserRefreshesThatUser) {
  PageSignsInAs("reader", "vellum");
  auto app = MakeApp({});
  std::string block_meanwhile;
  window_->script = [&](ShelfApp& a) {
    ASSERT_FALSE(BlockToken().empty());
    // "other" signed in after "reader" in another run; without a network
    // the dialog signs that member in by itself.
    clock_.Advance(10);
    AddStoreMember("other", "pw2");
    Remember("other", "pw2");
    sign_in_->set_network_test([] { return false; });
    a.ChangeUser();
    block_meanwhile = BlockToken();
    EXPECT_EQ(a.sign_in_state(), 2);
    loop_->Run();  // the refresh has ended
  };
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(block_meanwhile, "") << "the earlier user's token left the block";
  EXPECT_EQ(app->user().uid, "other");
  EXPECT_EQ(app->sign_in_state(), 1) << "refreshed";
  EXPECT_EQ(BlockToken(), app->user().token);
  EXPECT_EQ(accounts::ReadMemberForUser("other")->token, app->user().token);
  app->ExitInstance();
}

TEST_F(ShelfSignInTest, TheLastUserCarriesOverToAStartFromTheReader) {
  PageSignsInAs("reader", "vellum");
  {
    auto app = MakeApp({});
    window_->script = [](ShelfApp& a) { a.SaveLastUser(); };
    EXPECT_EQ(app->InitInstance(), 0);
    app->ExitInstance();
  }
  auto last = accounts::ReadLastUser();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->uid, "reader");
  EXPECT_EQ(last->password, "") << "the file never holds the password";

  // Started from the reader: the user goes on without the page, and the
  // refresh takes the token form.
  auto app = MakeApp({"/FrmReader"});
  window_->script = [&](ShelfApp& a) {
    EXPECT_EQ(a.sign_in_state(), 2);
    EXPECT_EQ(a.user().token, last->token);
    a.StartTokenRefresh();
    loop_->Run();
  };
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(app->user().uid, "reader");
  EXPECT_EQ(app->sign_in_state(), 1);
  EXPECT_EQ(BlockToken(), app->user().token);
  EXPECT_NE(app->user().token, last->token);
  app->ExitInstance();
}

TEST_F(ShelfSignInTest, TheProgramsWindowChangesUserWhenTheReaderAsks) {
  AddStoreMember("other", "pw2");
  accounts::testing::ScriptedPage reader_page(&channels_), other_page(&channels_);
  auto as_reader = reader_page.Shower("reader", "vellum");
  auto as_other = other_page.Shower("other", "pw2");
  int shown = 0;
  page_ = [&](const std::string& address) { (shown++ == 0 ? as_reader : as_other)(address); };
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  ConsoleShelfWindow window(loop_.get(), out);
  auto app = MakeApp({}, &window);
  // Waiting for the shelf: the reader's change of user, then "exit".
  ASSERT_TRUE(
      platform::PostToThread(queue_->thread_id(), ToThreadMessage(WindowMessage::kChangeUser)));
  std::string error;
  auto later = SingleInstanceGuard::Register(
      0, ProcessCommandLine("/opt/vellum/VelShelf", {"exit"}), &error);
  ASSERT_TRUE(later && later->handed_over()) << error;

  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(app->user().uid, "other");
  EXPECT_EQ(BlockToken(), app->user().token);
  auto last = accounts::ReadLastUser();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->uid, "other") << "recorded at the change and again at the close";
  EXPECT_EQ(last->token, app->user().token);
  app->ExitInstance();
  fclose(out);
}

TEST_F(ShelfSignInTest, LaterStartsDuringTheSignInWaitForTheSignedInShelf) {
  // While the page is open, a later start asks for the shelf in front; a
  // second one, a moment later, asks it to close (and so replaces the first
  // one's command line in the instance block).
  std::vector<std::unique_ptr<SingleInstanceGuard>> later;
  std::thread second;
  auto later_start = [&later](std::vector<std::string> arguments) {
    std::string error;
    later.push_back(SingleInstanceGuard::Register(
        0, ProcessCommandLine("/opt/vellum/VelShelf", std::move(arguments)), &error));
    ASSERT_TRUE(later.back() && later.back()->handed_over()) << error;
  };
  PageSignsInAs("reader", "vellum");
  page_ = [&, page = page_](const std::string& address) {
    later_start({});
    second = std::thread([&, page, address] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      later_start({"exit"});
      page(address);
    });
  };
  auto app = MakeApp({});
  window_->script = [&](ShelfApp& a) {
    EXPECT_EQ(a.sign_in_state(), 1);
    loop_->Run();  // until the close request
  };
  EXPECT_EQ(app->InitInstance(), 0);
  second.join();
  EXPECT_EQ(window_->brought_to_front, 1);
  EXPECT_EQ(window_->close_requests, 1);
  app->ExitInstance();
}

// A Chinese user name and display name with the GBK system code page, along
// each way the shelf signs a user in: the shelf's user, its document for the
// page, the member file and the last-user file all hold UTF-8 (the files
// byte for byte as they always have).
TEST_F(ShelfSignInTest, AChineseUserIsUtf8FromTheSignInToTheFilesAndThePage) {
  const std::string uid = "读者";
  const std::string nid = "维伦读者";
  AddStoreMember(uid, "密码", "&nid=" + common::UrlEncodeForm(nid) + "&hires=" +
                                 common::UrlEncodeForm("高级"));
  struct Case {
    const char* way;
    std::vector<std::string> arguments;
    bool remembered;  // an earlier run signed the user in
    bool last_user;   // an earlier run recorded the user in the last-user file
    bool refresh;     // the window starts the token refresh
    int state;
    std::vector<std::string> shown;  // in the page's document
  };
  const std::vector<Case> cases = {
      {"the sign-in page", {}, false, false, false, 1,
       {"<name>读者</name><NID>维伦读者</NID>", "<Hires>高级</Hires>"}},
      {"the remembered member", {}, true, false, false, 2,
       {"<name>读者</name><NID>读者</NID>", "<Hires>高级</Hires>"}},
      {"the token refresh", {}, true, false, true, 1,  // the store's answer
       {"<uid>读者</uid><nid>维伦读者</nid>", "<Hires>高级</Hires>"}},
      {"a store page naming the user", {"vellums://127.0.0.1/d?uid=读者&"}, true, false, false, 2,
       {"<name>读者</name><NID>维伦读者</NID>", "<Hires>高级</Hires>"}},
      {"the last-user file", {"/FrmReader"}, false, true, false, 2,
       {"<name>读者</name><NID>--</NID>"}},
  };
  const std::string gbk_uid =
      *platform::ConvertCodePage(uid, platform::kCodePageUtf8, platform::kCodePageGbk);
  auto stored_text = [](const std::string& path) {
    auto bytes = platform::ReadWholeFile(path, 1 << 20);
    return bytes ? common::UnscrambleText(*bytes, common::ScrambleKey()) : std::string();
  };
  platform::SetSystemCodePage(platform::kCodePageGbk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    platform::RemoveFile(accounts::MemberFilePath());
    platform::RemoveFile(accounts::LastUserFilePath());
    page_ = [](const std::string&) { ADD_FAILURE() << "the sign-in page was shown"; };
    if (c.remembered) Remember(common::UrlEncodeForm(uid), "密码");
    if (c.last_user) accounts::WriteLastUser(uid, "token-of-the-reader", clock_.Now());
    if (c.arguments.empty() && !c.remembered) PageSignsInAs(uid, "密码");
    window_->script = [this, refresh = c.refresh](ShelfApp& a) {
      if (refresh) {
        a.StartTokenRefresh();
        loop_->Run();
      }
      a.SaveLastUser();
    };
    auto app = MakeApp(c.arguments);
    EXPECT_EQ(app->InitInstance(), 0);
    EXPECT_EQ(app->sign_in_state(), c.state);
    EXPECT_EQ(app->user().uid, uid);
    for (const std::string& part : c.shown)
      EXPECT_NE(app->startup_info_document().find(part), std::string::npos)
          << part << " in " << app->startup_info_document();
    EXPECT_EQ(app->startup_info_document().find(gbk_uid), std::string::npos);
    app->ExitInstance();

    EXPECT_NE(stored_text(accounts::LastUserFilePath()).find("<UserId>读者</UserId>"),
              std::string::npos);
    if (!c.last_user) {
      EXPECT_NE(stored_text(accounts::MemberFilePath()).find("<UID>读者</UID><NID>维伦读者</NID>"),
                std::string::npos);
    }
  }
  platform::SetSystemCodePage(platform::kCodePageUtf8);
}

TEST_F(ShelfSignInTest, ReadOnlyAndNobodyLeaveTheLastUserAlone) {
  accounts::WriteLastUser("earlier", "t", 1);
  for (const char* argument : {"/onlyread", "vellums://dologon/127.0.0.1:9/x"}) {
    SCOPED_TRACE(argument);
    auto app = MakeApp({argument});
    window_->script = [](ShelfApp& a) {
      a.StartTokenRefresh();
      a.SaveLastUser();
    };
    EXPECT_EQ(app->InitInstance(), 0);
    EXPECT_EQ(app->sign_in_state(), 0);
    EXPECT_EQ(accounts::ReadLastUser()->uid, "earlier");
    app->ExitInstance();
  }
  EXPECT_TRUE(clock_.sleeps().empty()) << "no refresh ran";
}

}  // namespace
}  // namespace shelf
