// SPDX-License-Identifier: MIT
// The start-up and later starts inside the test process: the real instance
// block, message queue and command server, with the services around the
// shelf (sign-in, import dialog, window, ...) recorded by small fakes.
#include "shelf/shelf_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/app_paths.h"
#include "common/file_routines.h"
#include "common/instance_blocks.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/file_version.h"
#include "platform/registry.h"
#include "platform/single_instance_block.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/scripted_prompter.h"
#include "platform/testing/test_listener.h"
#include "shelf/shelf_strings.h"
#include "shelf/window_message.h"

namespace shelf {
namespace {

using platform::testing::WriteTestFile;

// FakeWindow ends the innermost loop level when this message arrives. LaterStart posts it after
// the later start has handed over, so the nested Run handles what was queued before it and then
// returns.
constexpr uint32_t kSentinel = 2025;  // a window message that ends a test's loop level

// Records what the app asks of its window. Run counts each call and runs the test's script, so a
// script executes inside InitInstance while the app is in its window phase. Each thread message is
// kept in arrival order.
class FakeWindow : public MainWindow {
 public:
  explicit FakeWindow(platform::MessageLoop* loop) : loop_(loop) {}
  // The script sees the app with its server running and the user signed in, so tests check port()
  // and sign_in_state() here and issue later starts from inside the running shelf.
  void Run(ShelfApp& app) override {
    ++runs;
    if (script) script(app);
  }
  void BringToFront() override { ++fronts; }
  void RequestClose() override { ++closes; }
  // Every message is appended before the sentinel check, so the sentinel itself ends up last in
  // messages, as the update test expects.
  void OnThreadMessage(const platform::ThreadMessage& m) override {
    messages.push_back(m.message);
    if (m.message == kSentinel) loop_->EndRun(0);
  }
  // Always reports the movie as ready, so no test waits on it.
  bool MovieReady() const override { return true; }

  std::function<void(ShelfApp&)> script;
  int runs = 0, fronts = 0, closes = 0;
  std::vector<uint32_t> messages;

 private:
  platform::MessageLoop* loop_;
};

// Builds an outcome whose token and info document derive from the uid. For example, Outcome(1)
// gives token "token-of-Reader1" and info "<Info>Reader1</Info>", which the first test then finds
// in the instance block and the start-up document. The password is always "pw", so an empty
// password after start-up shows the app dropped it.
SignInOutcome Outcome(int result, std::string uid = "Reader1") {
  SignInOutcome o;
  o.result = static_cast<accounts::SignInResult>(result);
  o.user.uid = uid;
  o.user.password = "pw";
  o.user.token = "token-of-" + uid;
  o.info_document = "<Info>" + uid + "</Info>";
  return o;
}

// Every call is logged as a short string in calls, in call order, and answers with the outcome a
// test configured. Tests compare the whole log, so an extra or missing call fails them.
class FakeSignIn : public ShelfSignIn {
 public:
  std::optional<SignInOutcome> RestoreLastUser(const SignInContext& context) override {
    calls.push_back("restore");
    // The port is kept so a test can check that a restore received the server's port. It stays -1
    // when no restore happens.
    port = context.port;
    return restored;
  }
  SignInOutcome ShowSignInDialog(int kind, std::string_view uid, const SignInContext&) override {
    // The log entry joins kind and uid with spaces, so a dialog with no uid logs "dialog 1 " with
    // a trailing space.
    calls.push_back("dialog " + std::to_string(kind) + " " + std::string(uid));
    return dialog;
  }
  SignInOutcome SignInByAddress(std::string_view address, const SignInContext&) override {
    calls.push_back("address " + std::string(address));
    return by_address;
  }
  SignInOutcome SignInNamedUser(std::string_view uid, const SignInContext&) override {
    calls.push_back("named " + std::string(uid));
    return named;
  }
  // Always declines, so no test changes user through this path.
  std::optional<SignInOutcome> ChangeUser(std::string_view, const SignInContext&) override {
    calls.push_back("change");
    return std::nullopt;
  }
  // The callbacks are dropped. Only the call and its uid are logged, which lets a test count
  // repeated starts.
  void StartTokenRefresh(const ShelfUser& user, const SignInContext&, std::function<bool()>,
                         std::function<void(const SignInOutcome&)>,
                         std::function<void()>) override {
    calls.push_back("refresh " + user.uid);
  }
  void StartUsageReport(std::string_view uid, std::string_view) override {
    calls.push_back("usage " + std::string(uid));
  }
  void StopBackgroundJobs() override {}
  void SaveLastUser(const ShelfUser& user) override { calls.push_back("save " + user.uid); }

  // Left empty unless a test sets it, so RestoreLastUser answers nullopt and the app must fall
  // back to the dialog.
  std::optional<SignInOutcome> restored;
  // Defaults: the dialog yields result 1 for Reader1, an address sign-in yields result 1 for
  // ByAddress, and a named sign-in yields result 2 for Named.
  SignInOutcome dialog = Outcome(1);
  SignInOutcome by_address = Outcome(1, "ByAddress");
  SignInOutcome named = Outcome(2, "Named");
  std::vector<std::string> calls;
  int port = -1;
};

class FakeImport : public BookImportDialog {
 public:
  // Each run keeps the uid and the exact path list. The tests check both how many dialogs opened
  // and what each received.
  void Run(std::string_view uid, const std::vector<std::string>& paths) override {
    runs.push_back({std::string(uid), paths});
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
};

class FakeDownloads : public DownloadRequester {
 public:
  // Logged as "<address> for <uid>", which lets a test see both the address the app built and the
  // user it chose.
  void RequestDownload(std::string address, std::string uid) override {
    requests.push_back(address + " for " + uid);
  }
  std::vector<std::string> requests;
};

class FakeLegacyScan : public LegacyLibraryScan {
 public:
  // Returns whatever the test put in list. By default it is unset.
  std::optional<std::string> Scan() override { return list; }
  std::optional<std::string> list;
};

class FakeUpdater : public UpdaterRunner {
 public:
  // A check always succeeds. An update run only records its folder, so a test sees when, and with
  // which folder, the app starts the updater.
  bool RunCheck(const std::string&) override { return true; }
  bool RunUpdateNow(const std::string& folder) override {
    runs.push_back(folder);
    return true;
  }
  std::vector<std::string> runs;
};

class ShelfAppTest : public ::testing::Test {
 protected:
  // Setting the variable to 10000 + pid % 400 * 50 gives each process its own 50-port block, up to
  // 29950. For example, pid 1234 gives 1234 % 400 = 34, so ports start at 11700. Queue, loop and
  // window are made in that order because each holds a pointer to the one before.
  void SetUp() override {
    // Each test process searches its own range of ports.
    setenv("VELLUM_FIRST_PORT", std::to_string(10000 + getpid() % 400 * 50).c_str(), 1);
    queue_ = platform::MessageQueue::Create();
    ASSERT_TRUE(queue_);
    loop_ = std::make_unique<platform::MessageLoop>(queue_.get());
    window_ = std::make_unique<FakeWindow>(loop_.get());
  }
  // Unset so that the next fixture picks its port range afresh.
  void TearDown() override { unsetenv("VELLUM_FIRST_PORT"); }

  // Wires every fake into the app. sign_in is null when a test turns with_sign_in_ off, and
  // open_address records each address and reports success. The fixed program path reappears,
  // quoted, in the instance block's command line.
  std::unique_ptr<ShelfApp> MakeApp(std::vector<std::string> arguments) {
    ShelfDependencies d;
    d.loop = loop_.get();
    d.prompter = &prompter_;
    d.window = window_.get();
    d.open_address = [this](std::string_view a) {
      opened_.emplace_back(a);
      return true;
    };
    d.sign_in = with_sign_in_ ? &sign_in_ : nullptr;
    d.import_dialog = &import_;
    d.legacy_scan = &legacy_;
    d.downloads = &downloads_;
    d.updater = &updater_;
    return std::make_unique<ShelfApp>("/opt/vellum/VelShelf", std::move(arguments), d);
  }

  // A later start with `arguments`, handled by the running shelf's loop.
  void LaterStart(std::vector<std::string> arguments) {
    std::string error;
    auto later = SingleInstanceGuard::Register(
        0, ProcessCommandLine("/opt/vellum/VelShelf", arguments), &error);
    ASSERT_TRUE(later) << error;
    ASSERT_FALSE(later->first_instance());
    ASSERT_TRUE(later->handed_over());
    ASSERT_TRUE(platform::PostToThread(queue_->thread_id(), {kSentinel, 0, 0}));
    loop_->Run();
  }

  // Declared first, so it is set up before and torn down after every other member of the fixture.
  platform::testing::ScopedHome home_;
  // Member order matters for destruction: window_ and loop_ are destroyed before the queue they
  // point to.
  std::unique_ptr<platform::MessageQueue> queue_;
  std::unique_ptr<platform::MessageLoop> loop_;
  std::unique_ptr<FakeWindow> window_;
  platform::testing::ScriptedPrompter prompter_;
  // Tests that set this to false start an app with no sign-in service at all.
  bool with_sign_in_ = true;
  FakeSignIn sign_in_;
  FakeImport import_;
  FakeDownloads downloads_;
  FakeLegacyScan legacy_;
  FakeUpdater updater_;
  std::vector<std::string> opened_;
};

TEST_F(ShelfAppTest, StartsTheServerSignsInAndRunsTheWindow) {
  auto app = MakeApp({});
  ASSERT_TRUE(app->first_instance());
  int port_seen_by_window = -1;
  window_->script = [&](ShelfApp& a) { port_seen_by_window = a.port(); };
  // The window runs within InitInstance, so its script sees the port while the server is up.
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(window_->runs, 1);
  EXPECT_GT(port_seen_by_window, 0);
  // A plain start never tries a restore, so the fake keeps its initial port.
  EXPECT_EQ(sign_in_.port, -1) << "no restore for a plain start";
  // With no arguments, the only sign-in is the dialog of kind 1 with no uid. Its result 1 becomes
  // the app's sign-in state.
  EXPECT_EQ(sign_in_.calls, std::vector<std::string>{"dialog 1 "});
  EXPECT_EQ(app->sign_in_state(), 1);
  EXPECT_EQ(app->startup_info_document(), "<Info>Reader1</Info>");
  EXPECT_EQ(app->version(), platform::ModuleVersion()->Text());
  EXPECT_EQ(common::ReadMachineValue("ServerPort"), std::to_string(port_seen_by_window));
  auto block = platform::SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->token(), "token-of-Reader1") << "an online sign-in publishes its token";
  EXPECT_EQ(block->thread_id(), queue_->thread_id());
  // The block holds the program path quoted, followed by nothing, as no arguments were given.
  EXPECT_EQ(block->command_line(), "\"/opt/vellum/VelShelf\"");
  app->ExitInstance();
  // ExitInstance stops the server and clears the port back to -1.
  EXPECT_EQ(app->port(), -1);
}

TEST_F(ShelfAppTest, ALaterStartThatCannotReachTheShelfSaysSo) {
  // A block already exists, so the app under test is a later start.
  auto running = platform::SingleInstanceBlock::CreateOrOpen(common::kShelfBlockName);
  ASSERT_TRUE(running);
  // Thread 1 has no queue, so the hand-over cannot be delivered and InitInstance returns 1. The
  // command line is still written into the block.
  running->set_thread_id(1);  // a thread without a queue
  auto app = MakeApp({"/Books"});
  EXPECT_FALSE(app->first_instance());
  EXPECT_EQ(app->InitInstance(), 1);
  EXPECT_EQ(running->command_line(), "\"/opt/vellum/VelShelf\" /Books");
  EXPECT_EQ(app->port(), -1);
  EXPECT_EQ(window_->runs, 0);
}

// Fields in order: argument, restore works, dialog result, expected calls, state, window runs,
// quiet, read-only, password kept, imports. For example, "/AUTORUN" with a failing restore and
// dialog result 1 logs restore then dialog, and ends in state 2. This shows the options match
// whatever their case.
TEST_F(ShelfAppTest, StartOptionsChooseHowTheUserSignsIn) {
  struct Case {
    std::string argument;
    bool restore_works;
    int dialog_result;
    // Expected:
    std::vector<std::string> calls;
    int state;
    bool window_runs, quiet, read_only, password_kept;
    bool imports = false;
  } cases[] = {
      {"/autorun", true, 1, {"restore"}, 2, true, true, false, true},
      {"/AUTORUN", false, 1, {"restore", "dialog 1 "}, 2, true, true, false, true},
      {"/autorun", false, 0, {"restore", "dialog 1 "}, 0, false, true, false, true},
      {"/onlyread", true, 1, {"restore"}, 0, true, false, true, true},
      {"/onlyread", false, 2, {"restore", "dialog 1 "}, 2, true, false, true, true},
      {"/frmreader", true, 1, {"restore"}, 2, true, false, false, false},
      {"/FrmReader", false, 2, {"restore", "dialog 1 "}, 2, true, false, false, true},
      {"/autorun now", true, 1, {"dialog 1 "}, 1, true, false, false, true, true},
      {"", true, -1, {"dialog 1 "}, 0, false, false, false, true},
  };
  // "/autorun now" splits into two pieces, so the option is no longer recognised: the dialog signs
  // in and the pieces go to the import dialog as paths.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument + " restore " + std::to_string(c.restore_works));
    // Assigning a fresh fake keeps its address, so the pointer MakeApp hands over stays valid.
    sign_in_ = FakeSignIn();
    if (c.restore_works) sign_in_.restored = Outcome(1, "Restored");
    sign_in_.dialog = Outcome(c.dialog_result);
    window_->runs = 0;
    import_.runs.clear();
    std::vector<std::string> arguments;
    // An empty argument leaves the list empty rather than holding one empty string.
    if (!c.argument.empty()) arguments = SplitPaths(c.argument);
    auto app = MakeApp(arguments);
    EXPECT_EQ(app->InitInstance(), 0);
    EXPECT_EQ(sign_in_.calls, c.calls);
    EXPECT_EQ(app->sign_in_state(), c.state);
    EXPECT_EQ(window_->runs, c.window_runs ? 1 : 0);
    EXPECT_EQ(app->quiet_start(), c.quiet);
    EXPECT_EQ(app->read_only_mode(), c.read_only);
    // The password is only meaningful when sign-in succeeded and the window ran.
    if (c.window_runs) {
      EXPECT_EQ(app->user().password.empty(), !c.password_kept);
    }
    // The port check applies only when a working restore was actually attempted.
    if (c.restore_works && !c.calls.empty() && c.calls[0] == "restore") {
      EXPECT_GT(sign_in_.port, 0) << "the document needs the server's port";
    }
    EXPECT_EQ(import_.runs.size(), c.imports ? 1u : 0u) << "the pieces of other lines are paths";
    app->ExitInstance();
  }
}

// "Exit" returns before the server starts, so there is no port, no ServerPort value and no
// sign-in. The first-run flag and the updater state are still settled before that.
TEST_F(ShelfAppTest, ExitEndsBeforeTheServerStartsButAfterTheCleanUps) {
  auto app = MakeApp({"Exit"});
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(app->port(), -1);
  EXPECT_EQ(window_->runs, 0);
  EXPECT_TRUE(sign_in_.calls.empty());
  EXPECT_EQ(common::ShelfProfile().GetInt("COMMON", "bFirst", 1), 0);
  EXPECT_TRUE(app->updater_busy()) << "no installed updater";
  EXPECT_EQ(common::ReadMachineValue("ServerPort"), "");
}

// The script clears the log first, so only the window's own calls are compared. Each job is
// started twice but expected once, so repeat starts must be ignored. Dialog result 2 adds a token
// refresh. Result 1 does not. "/onlyread" keeps only the usage report.
TEST_F(ShelfAppTest, TheWindowsJobsFollowHowTheUserSignedIn) {
  struct Case {
    std::string argument;
    int dialog_result;
    std::vector<std::string> window_calls;  // after the sign-in's own calls
  } cases[] = {
      {"", 2, {"refresh Reader1", "usage Reader1", "save Reader1"}},
      {"", 1, {"usage Reader1", "save Reader1"}},
      {"/onlyread", 2, {"usage Reader1"}},
      {"/autorun", 1, {"refresh Reader1", "usage Reader1", "save Reader1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument + " " + std::to_string(c.dialog_result));
    sign_in_ = FakeSignIn();
    sign_in_.dialog = Outcome(c.dialog_result);
    // The script captures by reference and is cleared after the loop, so no later Run invokes it.
    window_->script = [&](ShelfApp& a) {
      sign_in_.calls.clear();
      // Twice, as the window's start and a later movie start both may.
      for (int i = 0; i < 2; ++i) {
        a.StartTokenRefresh();
        a.StartUsageReport();
      }
      a.SaveLastUser();
    };
    auto app = MakeApp(c.argument.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{c.argument});
    EXPECT_EQ(app->InitInstance(), 0);
    EXPECT_EQ(sign_in_.calls, c.window_calls);
    app->ExitInstance();
  }
  window_->script = nullptr;
}

// Files named on the first command line open the import dialog under the signed-in uid. The
// extension matches in any case, and paths with spaces stay whole. A missing file, or a file next
// to "/frmreader", opens no dialog.
TEST_F(ShelfAppTest, FilesOnTheFirstCommandLineGoToTheImportDialog) {
  std::string plain = home_.path() + "Books/Tale.VELLUM";
  std::string spaced = home_.path() + "My Books/Other Tale.vellum";
  WriteTestFile(plain, "x");
  WriteTestFile(spaced, "x");
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> imported;  // empty: no dialog
  } cases[] = {
      {{plain}, {plain}},
      {{spaced}, {spaced}},
      {{plain, spaced}, {plain, spaced}},
      {{home_.path() + "Books/missing.vellum"}, {}},
      {{plain, "/frmreader"}, {}},
  };
  sign_in_.restored = Outcome(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    import_.runs.clear();
    auto app = MakeApp(c.arguments);
    EXPECT_EQ(app->InitInstance(), 0);
    if (c.imported.empty()) {
      EXPECT_TRUE(import_.runs.empty());
    } else {
      ASSERT_EQ(import_.runs.size(), 1u);
      EXPECT_EQ(import_.runs[0].first, "Reader1");
      EXPECT_EQ(import_.runs[0].second, c.imported);
    }
    app->ExitInstance();
  }
}

// Only the empty later start brings the window to front: fronts is still 1 at the end. A single
// file is ignored, while a folder, or a file plus a folder, is imported. Each start imports only
// its own list. "EXIT" asks the window to close.
TEST_F(ShelfAppTest, LaterStartsActOnTheirCommandLines) {
  std::string folder = home_.path() + "New Books";
  std::string file = home_.path() + "Tale.vellum";
  WriteTestFile(folder + "/a.vellum", "x");
  WriteTestFile(file, "x");
  auto app = MakeApp({});
  window_->script = [&](ShelfApp&) {
    LaterStart({});
    EXPECT_EQ(window_->fronts, 1);

    LaterStart({folder});
    ASSERT_EQ(import_.runs.size(), 1u);
    EXPECT_EQ(import_.runs[0].second, std::vector<std::string>{folder});

    LaterStart({file});
    EXPECT_EQ(import_.runs.size(), 1u) << "a single file is not imported by a later start";

    LaterStart({file, folder});
    ASSERT_EQ(import_.runs.size(), 2u);
    EXPECT_EQ(import_.runs[1].second, (std::vector<std::string>{file, folder}));

    LaterStart({folder});
    ASSERT_EQ(import_.runs.size(), 3u);
    EXPECT_EQ(import_.runs[2].second, std::vector<std::string>{folder})
        << "an earlier list is never imported again";

    LaterStart({"EXIT"});
    EXPECT_EQ(window_->closes, 1);
  };
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(window_->fronts, 1);
}

// Without a sign-in service the state stays 0. Folder and empty later starts are dropped, yet
// "exit", in any case, still closes the window.
TEST_F(ShelfAppTest, WithNobodySignedInOnlyExitIsHeard) {
  with_sign_in_ = false;
  std::string folder = home_.path() + "Books";
  // The folder must exist, so that only the missing sign-in can explain why no import happens.
  ASSERT_TRUE(common::CreateFolderTree(folder));
  auto app = MakeApp({});
  window_->script = [&](ShelfApp& a) {
    EXPECT_EQ(a.sign_in_state(), 0);
    LaterStart({folder});
    LaterStart({});
    EXPECT_TRUE(import_.runs.empty());
    EXPECT_EQ(window_->fronts, 0);
    LaterStart({"exit"});
    EXPECT_EQ(window_->closes, 1);
  };
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(window_->runs, 1);
}

// The profile configures the store and login addresses that later addresses are checked against.
TEST_F(ShelfAppTest, StoreAddressesReachOnlyTheConfiguredStore) {
  // strServerUrl and strLoginUrl, as a deployment configures them.
  WriteTestFile(common::ProfileFile(),
                "[Common]\nstrServerUrl=http://store.example\n"
                "strLoginUrl=http://members.example/svc\n");
  // A dologon address on the login host becomes an http address signed in by address, giving state
  // 1. Any other host is ignored. A store address takes its first comma piece only, lower-cases
  // the uid, signs that user in by name and requests the download. Named result 9 leaves state 0
  // and an empty uid, but the download is still requested.
  struct Case {
    std::string argument;
    std::vector<std::string> sign_in_calls;
    std::vector<std::string> downloads;
    int state;
    int named_result = 2;  // of the sign-in page for the named user
  } cases[] = {
      {"vellums://dologon/members.example/login.aspx?sid=1",
       {"address http://members.example/login.aspx?sid=1"}, {}, 1},
      {"vellums://dologon/attacker.example/login.aspx", {}, {}, 0},
      {"VELLUMS://Store.Example/get.aspx?id=1&uid=Bob&x=1,vellums://attacker.example/get?id=2",
       {"named bob"}, {"http://store.example/get.aspx?id=1&uid=bob&x=1 for bob"}, 2},
      // The store page in the sign-in page asked to leave: nobody signed in.
      {"vellums://store.example/get.aspx?id=1&uid=bob&x=1",
       {"named bob"}, {"http://store.example/get.aspx?id=1&uid=bob&x=1 for bob"}, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    sign_in_ = FakeSignIn();
    sign_in_.named = Outcome(c.named_result, "Named");
    downloads_.requests.clear();
    window_->runs = 0;
    auto app = MakeApp({c.argument});
    EXPECT_EQ(app->InitInstance(), 0);
    EXPECT_EQ(sign_in_.calls, c.sign_in_calls);
    EXPECT_EQ(downloads_.requests, c.downloads);
    EXPECT_EQ(app->sign_in_state(), c.state);
    if (c.named_result == 9) {
      EXPECT_EQ(app->user().uid, "");
    }
    // Every store address counts as a quiet start, and the window opens in each case.
    EXPECT_TRUE(app->quiet_start());
    EXPECT_EQ(window_->runs, 1) << "the window opens whatever the sign-in did";
    app->ExitInstance();
  }
}

TEST_F(ShelfAppTest, AnEarlierProgramIsAnnouncedOnTheFirstRunOnly) {
  // The list carries CRLF line breaks and indentation. The expected result has them removed and
  // the start-up declaration put in front.
  legacy_.list = "<Books>\r\n   <Book/>\r\n</Books>";
  platform::WriteRegistryValue(platform::RegistryHive::kLocalMachine,
                               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "VelTray",
                               platform::RegistryValue::String("old tray"));
  std::string desktop = *platform::ShellFolder(platform::ShellFolderId::kCommonDesktop);
  std::string programs = *platform::ShellFolder(platform::ShellFolderId::kCommonPrograms);
  WriteTestFile(desktop + "/Vellum.lnk", "x");
  WriteTestFile(desktop + "/旧版·维伦书.lnk", "x");
  WriteTestFile(programs + "/Vellum/Sub/Uninstall.lnk", "x");
  WriteTestFile(desktop + "/Keep.lnk", "x");

  // "exit" still runs the first-run clean-ups: shortcuts naming the earlier program and its
  // programs folder go, Keep.lnk stays, and the run key value is deleted. The prompt shows once,
  // with caption "Vellum 10".
  auto app = MakeApp({"exit"});
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_TRUE(app->old_version_found());
  EXPECT_TRUE(app->first_run());
  EXPECT_EQ(app->legacy_book_list(),
            std::string(ShelfApp::kStartupDocumentDeclaration) + "<Books><Book/></Books>");
  ASSERT_EQ(prompter_.shown().size(), 1u);
  EXPECT_EQ(prompter_.shown()[0].text, ShelfString(kOldVersionFound));
  EXPECT_EQ(prompter_.shown()[0].caption, "Vellum 10");
  for (const std::string& gone :
       {desktop + "/Vellum.lnk", desktop + "/旧版·维伦书.lnk", programs + "/Vellum"})
    EXPECT_EQ(platform::GetPathKind(gone), platform::PathKind::kMissing) << gone;
  EXPECT_EQ(platform::GetPathKind(desktop + "/Keep.lnk"), platform::PathKind::kFile);
  EXPECT_FALSE(platform::ReadRegistryValue(platform::RegistryHive::kLocalMachine,
                                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                           "VelTray"));
  app.reset();

  // The second start is no longer a first run, so the prompt count stays at 1.
  auto again = MakeApp({"exit"});
  EXPECT_EQ(again->InitInstance(), 0);
  EXPECT_FALSE(again->first_run());
  EXPECT_EQ(prompter_.shown().size(), 1u);
}

TEST_F(ShelfAppTest, AServerThatCannotStartOffersTheFirewallPage) {
  // Holding the first port of the range, with AutoChange at 0, stops the server. Each start then
  // fails with 1 and asks yes/no. Only the kYes answer opens the firewall page, so opened_ holds
  // one address.
  platform::testing::TestListener taken(
      static_cast<uint16_t>(atoi(getenv("VELLUM_FIRST_PORT"))));
  ASSERT_TRUE(taken.ok());
  common::WriteMachineDword("AutoChange", 0);
  for (auto answer : {platform::PromptAnswer::kNo, platform::PromptAnswer::kYes}) {
    // Reassigning keeps prompter_'s address, which the app holds through MakeApp.
    prompter_ = platform::testing::ScriptedPrompter({answer});
    auto app = MakeApp({});
    EXPECT_EQ(app->InitInstance(), 1);
    EXPECT_EQ(window_->runs, 0);
    EXPECT_TRUE(sign_in_.calls.empty());
    ASSERT_EQ(prompter_.shown().size(), 1u);
    EXPECT_EQ(prompter_.shown()[0].text, ShelfString(kServerUnreachable));
    EXPECT_EQ(prompter_.shown()[0].buttons, platform::PromptButtons::kYesNo);
    app->ExitInstance();
  }
  EXPECT_EQ(opened_, std::vector<std::string>{common::StoreWebAddress() + "/download/firewall/"});

  // With AutoChange at 1, the server moves past the taken port and settles on taken.port() + 2, so
  // the window runs.
  common::WriteMachineDword("AutoChange", 1);
  auto app = MakeApp({});
  window_->script = [&](ShelfApp& a) { EXPECT_EQ(a.port(), taken.port() + 2); };
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_EQ(window_->runs, 1);
}

TEST_F(ShelfAppTest, AnOfferedUpdateRunsWhenTheShelfEnds) {
  auto app = MakeApp({});
  // The three posts are handled in order by the nested Run. The update-staged message is recorded
  // by the window as well as setting run_updater_on_exit.
  window_->script = [&](ShelfApp&) {
    ASSERT_TRUE(
        platform::PostToThread(queue_->thread_id(), ToThreadMessage(WindowMessage::kUpdateStaged)));
    ASSERT_TRUE(platform::PostToThread(queue_->thread_id(), {2026, 5, 0}));
    ASSERT_TRUE(platform::PostToThread(queue_->thread_id(), {kSentinel, 0, 0}));
    loop_->Run();
  };
  EXPECT_EQ(app->InitInstance(), 0);
  EXPECT_TRUE(app->run_updater_on_exit());
  EXPECT_EQ(window_->messages, (std::vector<uint32_t>{4025, 2026, kSentinel}));
  // ExitInstance alone never runs the updater. Only destroying the app does, with the install
  // directory, and by then the instance block is gone.
  app->ExitInstance();
  EXPECT_TRUE(updater_.runs.empty());
  app.reset();
  EXPECT_EQ(updater_.runs, std::vector<std::string>{common::InstallDirectory()});
  EXPECT_FALSE(platform::SingleInstanceBlock::Exists(common::kShelfBlockName))
      << "the block is gone before the updater looks for the shelf";
}

}  // namespace
}  // namespace shelf
