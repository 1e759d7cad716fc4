// SPDX-License-Identifier: MIT
// The shelf window driven through its page channel by a scripted page, with
// a recording window surface and desktop, and the test store as the store.
#include "shelf/shelf_window.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "accounts/testing/account_test_store.h"
#include "bookfile/testing/sample_book.h"
#include "common/settings.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"
#include "platform/thread_message.h"
#include "shelf/shelf_app.h"

namespace shelf {
namespace {

using Calls = std::vector<std::string>;

// Stands in for the real window: each call is logged by name and the bounds and state are kept, so
// tests can check what the window did to its surface. Every call reports success.
class RecordingSurface : public WindowSurface {
 public:
  // Logged as "open". The address and bounds are kept so tests can check the page address prefix
  // and the 985x530 size the window opens at.
  bool Open(const std::string& address, const WindowRect& bounds) override {
    log.push_back("open");
    opened = address;
    rect = bounds;
    state = SurfaceState::kNormal;
    return true;
  }
  bool Show() override { return Did("show", SurfaceState::kNormal); }
  bool Hide() override { return Did("hide", SurfaceState::kMinimized); }
  bool Minimize() override { return Did("minimize", SurfaceState::kMinimized); }
  // Logged with its numbers, for example "bounds 467,275 985x530". Tests decide whether a resize
  // happened only by whether the log gained an entry.
  bool SetBounds(const WindowRect& bounds) override {
    log.push_back("bounds " + std::to_string(bounds.left) + "," + std::to_string(bounds.top) +
                  " " + std::to_string(bounds.width) + "x" + std::to_string(bounds.height));
    rect = bounds;
    return true;
  }
  // Returns the last bounds it was given, or a default WindowRect if Open and SetBounds were never
  // called.
  std::optional<WindowRect> Bounds() override { return rect; }
  SurfaceState State() override { return state; }
  void Close() override { Did("close", SurfaceState::kClosed); }

  // Shared by the calls that only change state: logs the name, moves to `next` and reports
  // success. Hide is modelled as minimized, not closed.
  bool Did(const char* what, SurfaceState next) {
    log.push_back(what);
    state = next;
    return true;
  }

  std::vector<std::string> log;
  std::string opened;
  WindowRect rect;
  // Closed until Open is called, which sets the state to normal.
  SurfaceState state = SurfaceState::kClosed;
};

// Records what the window asks of the desktop: programs started, addresses and files opened, and
// notifications shown.
class RecordingDesktop : public WindowDesktop {
 public:
  // The argument list is recorded even when `programs_start` is false. Setting it false is how a
  // test makes a program look uninstalled.
  bool StartProgram(const std::vector<std::string>& argv) override {
    programs.push_back(argv);
    return programs_start;
  }
  bool OpenAddress(const std::string& address) override {
    addresses.push_back(address);
    return true;
  }
  bool OpenFile(const std::string& path) override {
    files.push_back(path);
    return true;
  }
  // Only this recorder takes `mu`. The notification list is guarded for any caller that is not the
  // test thread.
  void Notify(const std::string& title, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mu);
    notifications.push_back(title + ": " + text);
  }
  // Legacy playback always reports no result.
  std::optional<int> PlayLegacyBook(const std::string&, const std::string&,
                                    const std::string&) override {
    return std::nullopt;
  }

  bool programs_start = true;
  std::vector<std::vector<std::string>> programs;
  std::vector<std::string> addresses;
  std::vector<std::string> files;
  std::mutex mu;
  std::vector<std::string> notifications;
};

// The download side. ListText returns the same list on every call. The Take calls hand out their
// value and reset it through std::exchange, so a second Take returns nothing until the test sets a
// new value.
class FakeDownloads : public WindowDownloads {
 public:
  std::optional<std::string> ListText() override { return list; }
  std::vector<std::string> TakeAddedNames() override { return std::exchange(added, {}); }
  std::optional<std::string> TakeFinished() override { return std::exchange(finished, {}); }
  // Each store request is kept as "uid address", the form the download tests compare against.
  void AskStore(const std::string& address, const std::string& uid) override {
    requests.push_back(uid + " " + address);
  }

  // The default list has no File entries.
  std::string list = "<Root downloads=\"False\"></Root>";
  std::vector<std::string> added;
  std::optional<std::string> finished;
  std::vector<std::string> requests;
};

// Host values the tests set directly, with counters for the host calls the window makes.
class FakeHost : public ShelfWindowHost {
 public:
  // This port shows up in the page address the creation test expects.
  int port() const override { return 17900; }
  const std::string& install_directory() const override { return install; }
  const std::string& startup_info_document() const override { return info; }
  const std::string& legacy_book_list() const override { return legacy; }
  const ShelfUser& user() const override { return user_; }
  const std::string& store_web_address() const override { return store; }
  int sign_in_state() const override { return state; }
  bool old_version_found() const override { return old_version; }
  bool first_run() const override { return first; }
  bool updater_busy() const override { return busy; }
  bool read_only_mode() const override { return read_only; }
  bool quiet_start() const override { return quiet; }
  bool run_updater_on_exit() const override { return update_waits; }
  void set_run_updater_on_exit(bool run) override { update_waits = run; }
  void StartTokenRefresh() override { ++refreshes; }
  void StartUsageReport() override { ++usage_reports; }
  // Counts first, then runs the optional hook. A test uses the hook to check the surface during
  // the change, or to fail if a change should never happen.
  void ChangeUser() override {
    ++user_changes;
    if (on_change_user) on_change_user();
  }
  void SaveLastUser() override { ++last_user_saves; }

  std::string install;
  std::string info = "<?xml version=\"1.0\"?><Info><name>reader</name></Info>";
  std::string legacy = "<Books/>";
  // Built by a lambda that runs at once, so every fresh FakeHost has uid READER. That uid appears
  // in the reader's argument and in download requests.
  ShelfUser user_ = [] {
    ShelfUser reader;
    reader.uid = "READER";
    return reader;
  }();
  std::string store = "http://store.example";
  // Sign-in state. The creation cases treat 1 as online and 2 as a local sign-in.
  int state = 1;
  bool old_version = false, first = false, busy = false, read_only = false, quiet = false;
  bool update_waits = false;
  int refreshes = 0, usage_reports = 0, user_changes = 0, last_user_saves = 0;
  std::function<void()> on_change_user;
};

// Every check succeeds. An immediate update records the install directory it was given, so a test
// can check where it ran.
class RecordingUpdater : public UpdaterRunner {
 public:
  bool RunCheck(const std::string&) override { return true; }
  bool RunUpdateNow(const std::string& install_directory) override {
    runs.push_back(install_directory);
    return true;
  }
  std::vector<std::string> runs;
};

// The page's part: events into the channel, the calls taken as a page's
// poll would.
class ScriptedPage {
 public:
  // Takes shared ownership of the window's channel, so the page side stays valid for as long as it
  // is used.
  explicit ScriptedPage(std::shared_ptr<cmdserver::PageChannel> channel)
      : channel_(std::move(channel)) {}
  // A page command travels as a "flash" event whose fields are the command and its arguments.
  // Arguments default to empty.
  void Flash(const std::string& command, const std::string& args = "") {
    Event("flash", {{"command", command}, {"args", args}});
  }
  // Posts one event with its fields. The map's std::less<> comparator allows lookups by string
  // view without building a std::string.
  void Event(const std::string& name, std::map<std::string, std::string, std::less<>> fields = {}) {
    channel_->Post({name, std::move(fields)});
  }
  // Takes the calls posted after the last one seen, with a zero wait so it never blocks. The
  // number right after the first colon of the last call is kept as the new starting point. An
  // empty result leaves that point unchanged.
  Calls Take() {
    Calls calls = channel_->TakeCalls(after_, std::chrono::milliseconds(0));
    if (!calls.empty()) after_ = std::stoull(calls.back().substr(calls.back().find(':') + 1));
    return calls;
  }

 private:
  std::shared_ptr<cmdserver::PageChannel> channel_;
  // Zero means the first Take asks for every call from the start.
  uint64_t after_ = 0;
};

// Calls that contain `part`.
int Count(const Calls& calls, const std::string& part) {
  // Each call counts at most once, even if `part` occurs in it several times.
  int n = 0;
  for (const std::string& call : calls) n += call.find(part) != std::string::npos;
  return n;
}

// Time passes at once, except that a wait of twenty minutes or more holds
// until the test opens its gate (or the waiting thread is stopped).
class GateClock : public accounts::Clock {
 public:
  // A fixed time, so nothing depends on the real clock.
  int64_t Now() override { return 1700000000; }
  // Every delay is recorded. Delays under twenty minutes return at once. Each longer wait takes
  // the next ticket and holds until OpenGate has been called more times than its ticket number, so
  // the first long wait (ticket 0) needs one OpenGate. A stop request ends the wait early, and
  // Sleep then returns false.
  bool Sleep(std::chrono::milliseconds delay, std::stop_token stop) override {
    std::unique_lock<std::mutex> lock(mu_);
    sleeps_.push_back(delay);
    if (delay >= std::chrono::minutes(20)) {
      const int gate = gates_waited_++;
      cv_.wait(lock, stop, [this, gate] { return gates_opened_ > gate; });
    }
    return !stop.stop_requested();
  }
  // An OpenGate before the matching wait is not lost: the count is already ahead, so that wait
  // passes at once.
  void OpenGate() {
    std::lock_guard<std::mutex> lock(mu_);
    ++gates_opened_;
    cv_.notify_all();
  }
  // Returns a copy taken under the lock, so the test thread can read it while a sleeping thread
  // appends.
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sleeps_;
  }

 private:
  // Mutable so that the const sleeps() can lock it.
  mutable std::mutex mu_;
  // The _any variant is needed for the wait overload that takes a stop_token.
  std::condition_variable_any cv_;
  std::vector<std::chrono::milliseconds> sleeps_;
  int gates_waited_ = 0;
  int gates_opened_ = 0;
};

// Fragments that identify a call in the page's call stream. One sets the information document.
// Frame(n) moves OutCTRL to frame n: frame 4 comes with the document, and the tests expect 1 for
// the shelf frame, 3 after imports and the finished notice, and 5 for the download center.
constexpr char kInfoCall[] = R"("call":"SetVariable","name":"info_xml_str")";
std::string Frame(int n) { return R"("call":"TGotoFrame","target":"OutCTRL","frame":)" + std::to_string(n); }

class ShelfWindowTest : public accounts::testing::AccountTest {
 protected:
  // The install directory is the temporary home, so the reader is expected at home + "VelReader"
  // and the updater at the home path. The temporary file takes the window's output.
  void SetUp() override {
    AccountTest::SetUp();
    host_.install = home_.path();
    out_ = tmpfile();
  }
  // Finish runs before the window is destroyed. The output file is closed only after the window,
  // which was handed it, is gone.
  void TearDown() override {
    if (window_) window_->Finish();
    window_.reset();
    if (out_) fclose(out_);
    AccountTest::TearDown();
  }
  // Opens the window for `host_` and lets the page say it has loaded.
  ShelfWindow& Open(bool page_loads = true) {
    // The parts are non-owning pointers to fixture members. Those members outlive the window
    // because window_ is declared after them and is destroyed first.
    WindowParts parts;
    parts.channels = &channels_;
    parts.surface = &surface_;
    parts.desktop = &desktop_;
    parts.downloads = &downloads_;
    parts.updater = &updater_;
    // Read marks are kept as "user book" so tests can check which user got which book.
    parts.mark_read = [this](const std::string& user, const std::string& book) {
      read_marks_.push_back(user + " " + book);
    };
    // Only bk-1 has a file. Any other id gets an empty path, and the reader is then started with
    // "READER*" alone.
    parts.locate_book = [](const std::string& id) {
      return id == "bk-1" ? std::string("/books/bk-1.Vellum") : std::string();
    };
    parts.book_folder = home_.path() + "Books";
    parts.clock = &gate_clock_;
    // Time comes from now_ms_, so Step controls the window's timers exactly.
    parts.now_ms = [this] { return now_ms_; };
    parts.out = out_;
    window_ = std::make_unique<ShelfWindow>(std::move(parts));
    window_->Start(host_);
    // The channel exists only once Start has run, so the page is built after it.
    page_ = std::make_unique<ScriptedPage>(window_->channel());
    // Without the "open" event and a Pump, the window keeps waiting for the page. Tests pass false
    // to see what was queued before the page loaded.
    if (page_loads) {
      page_->Event("open");
      window_->Pump();
    }
    return *window_;
  }
  // Advances fake time by `ms`, pumps once, and returns only the calls that are new since the last
  // Take.
  Calls Step(int64_t ms = 0) {
    now_ms_ += ms;
    window_->Pump();
    return page_->Take();
  }

  cmdserver::AccessKey key_;
  // The window's channel service. The creation test checks that this key's secret stays out of the
  // page address.
  cmdserver::ChannelService channels_{&key_, nullptr, "en"};
  RecordingSurface surface_;
  RecordingDesktop desktop_;
  FakeDownloads downloads_;
  RecordingUpdater updater_;
  FakeHost host_;
  GateClock gate_clock_;
  std::vector<std::string> read_marks_;
  int64_t now_ms_ = 1000000;
  FILE* out_ = nullptr;
  // Declared after every collaborator, so it is destroyed before any of them.
  std::unique_ptr<ShelfWindow> window_;
  std::unique_ptr<ScriptedPage> page_;
};

TEST_F(ShelfWindowTest, CreationOpensThePageAndHandsItTheDocument) {
  // One row per host setup, with how many documents and refreshes creation should produce and
  // whether the tour shows.
  struct Case {
    int state;
    bool read_only;
    bool first_run;
    int info_at_start;  // information documents sent at creation
    int refreshes;
    bool tour;
  };
  const Case cases[] = {
      {1, false, false, 1, 0, false},  // online: the document at once
      {2, false, false, 0, 1, false},  // local: the refresh sends it later
      {2, true, false, 1, 0, false},   // read-only: no refresh, the document now
      {0, false, false, 1, 0, false},
      {1, false, true, 0, 0, true},    // first run: the tour, no document yet
      {2, false, true, 0, 0, true},
  };
  // Each row starts a new window. The previous one was finished at the end of the row before Open
  // replaces it.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << c.read_only << c.first_run);
    // Resetting the host clears its counters. The install directory has to be set again because a
    // fresh host has it empty.
    host_ = FakeHost();
    host_.install = home_.path();
    host_.state = c.state;
    host_.read_only = c.read_only;
    host_.first = c.first_run;
    surface_ = RecordingSurface();
    Open(/*page_loads=*/false);
    // The page has not loaded yet, so this is everything queued at creation.
    Calls calls = page_->Take();
    EXPECT_EQ(Count(calls, kInfoCall), c.info_at_start);
    // Frame 4 travels with each document, so both counts match.
    EXPECT_EQ(Count(calls, Frame(4)), c.info_at_start);
    EXPECT_EQ(Count(calls, R"("call":"tour","show":true)"), c.tour ? 1 : 0);
    EXPECT_EQ(host_.refreshes, c.refreshes);
    // Each row's fresh host starts at zero, and one usage report is expected per start.
    EXPECT_EQ(host_.usage_reports, 1);
    // The page opens hidden at the remembered size and shows once it has loaded.
    EXPECT_EQ(surface_.log, std::vector<std::string>{"open"});
    EXPECT_EQ(surface_.rect.width, 985);
    EXPECT_EQ(surface_.rect.height, 530);
    EXPECT_TRUE(surface_.opened.starts_with("http://127.0.0.1:17900/0/ui/shelf/shelf.html?launch="))
        << surface_.opened;
    // The access key's secret must not appear in the address.
    EXPECT_EQ(surface_.opened.find(key_.secret()), std::string::npos);
    EXPECT_FALSE(window_->MovieReady());
    page_->Event("open");
    window_->Pump();
    EXPECT_TRUE(window_->MovieReady());
    EXPECT_EQ(surface_.log.back(), "show");
    // Finished here so that the next row's Open does not replace a running window.
    window_->Finish();
  }
}

TEST_F(ShelfWindowTest, StartFinishSendsTheDocumentAndTheLegacyBooks) {
  // A local sign-in withholds the document, and an old version found means the legacy book list is
  // sent too.
  host_.state = 2;
  host_.old_version = true;
  host_.info = "<Info>caf\xC3\xA9</Info>";  // the system code page is UTF-8 here
  Open(/*page_loads=*/false);
  page_->Take();
  // Upper case here and mixed case below reach the same command.
  page_->Flash("STARTFINISH");  // names ignore case
  Calls calls = Step();
  EXPECT_EQ(Count(calls, kInfoCall), 0);  // after a local sign-in the refresh sends it
  EXPECT_FALSE(window_->MovieReady());
  EXPECT_EQ(Count(calls, R"("name":"info_bok_str2","value":"\u003cBooks/\u003e")"), 1);
  // Once the host reports online, the next StartFinish sends the document with its UTF-8 bytes
  // unchanged and the page becomes ready.
  host_.state = 1;
  page_->Flash("StartFinish");
  calls = Step();
  EXPECT_EQ(Count(calls, "\"value\":\"\\u003cInfo\\u003ecaf\xC3\xA9\\u003c/Info\\u003e\""), 1);
  EXPECT_EQ(Count(calls, Frame(4)), 1);
  EXPECT_TRUE(window_->MovieReady());
}

TEST_F(ShelfWindowTest, ReadOnlyModeIgnoresWhatWouldChangeTheShelf) {
  host_.read_only = true;
  // With close-on-hide turned off, velClose would really close the window, so `closing()` staying
  // false shows the command was ignored.
  common::ShelfProfile().WriteInt("COMMON", "bClose", 0);
  // Something finished is waiting, so BokDownOk would raise a notice if it were obeyed.
  downloads_.finished = "<Root><File name=\"Moon\"/></Root>";
  host_.on_change_user = [] { FAIL() << "no change of user in read-only mode"; };
  Open();
  surface_.log.clear();
  // Each of these would change the window, the downloads or the user.
  for (const char* command : {"Minimize", "SystemSet", "BokDownOk", "changeuser", "velClose"}) {
    page_->Flash(command);
  }
  Calls calls = Step();
  EXPECT_TRUE(surface_.log.empty());
  EXPECT_FALSE(window_->closing());
  EXPECT_EQ(Count(calls, R"("call":"notice")"), 0);
  EXPECT_EQ(host_.last_user_saves, 0);
  // What only shows things still works.
  page_->Flash("velhelp");
  page_->Flash("setsize", "800,600");
  Step();
  EXPECT_EQ(desktop_.addresses, std::vector<std::string>{"http://store.example/download/help/shelf.html"});
  EXPECT_EQ(surface_.rect.width, 800);
}

TEST_F(ShelfWindowTest, WindowCommandsMoveSizeHideAndClose) {
  Open();
  // Centred on a 1920x1080 screen: (1920-985)/2 = 467 after truncation, and (1080-530)/2 = 275.
  page_->Event("screen", {{"width", "1920"}, {"height", "1080"}});
  Step();
  EXPECT_EQ(surface_.rect, (WindowRect{467, 275, 985, 530}));  // centred

  struct Resize {
    const char* args;
    bool resized;
  };
  // Only the first size changes anything. The same size again, a zero side and text that is not a
  // number are all rejected. A space after the comma is accepted.
  const Resize sizes[] = {{"1000,700", true}, {"1000,700", false}, {"0,700", false},
                          {"1000,0", false},  {"abc", false},      {"1200, 800", true}};
  for (const Resize& r : sizes) {
    surface_.log.clear();
    page_->Flash("setsize", r.args);
    Step();
    EXPECT_EQ(!surface_.log.empty(), r.resized) << r.args;
  }
  EXPECT_EQ(surface_.rect, (WindowRect{467, 275, 1200, 800}));  // the position stays
  // The new size is written to the profile as Width and Height.
  EXPECT_EQ(common::ShelfProfile().GetInt("COMMON", "Width", 0), 1200);
  EXPECT_EQ(common::ShelfProfile().GetInt("COMMON", "Height", 0), 800);

  // Dragging follows the cursor while the window stays near the screen.
  page_->Flash("FormMove", "500,300");
  page_->Event("mouseMove", {{"x", "450"}, {"y", "310"}});
  Step();
  EXPECT_EQ(surface_.rect, (WindowRect{417, 285, 1200, 800}));
  // A cursor at -400 is 900 left of the start, giving left 467-900 = -433. Instead the window is
  // centred again: (1920-1200)/2 = 360 and (1080-800)/2 = 140.
  page_->Event("mouseMove", {{"x", "-400"}, {"y", "310"}});  // left would be -433
  Step();
  EXPECT_EQ(surface_.rect, (WindowRect{360, 140, 1200, 800}));  // back in the middle
  // After that snap back the drag no longer follows the cursor.
  page_->Event("mouseMove", {{"x", "0"}, {"y", "0"}});  // the drag has ended
  Step();
  EXPECT_EQ(surface_.rect.left, 360);
  // A new drag that is ended by mouseUp before the next move does not move the window either.
  page_->Flash("formmove", "0,0");
  page_->Event("mouseUp");
  page_->Event("mouseMove", {{"x", "10"}, {"y", "10"}});
  Step();
  EXPECT_EQ(surface_.rect.left, 360);

  surface_.log.clear();
  page_->Flash("Minimize");
  // With the default setting, close hides the window. The page is told the window is hidden, and
  // the window does not start closing.
  page_->Flash("velClose");  // hide on close is set by default
  Calls calls = Step();
  EXPECT_EQ(surface_.log, (std::vector<std::string>{"minimize", "hide"}));
  EXPECT_EQ(Count(calls, R"("call":"window","state":"hidden")"), 1);
  EXPECT_FALSE(window_->closing());
  window_->BringToFront();
  EXPECT_EQ(surface_.log.back(), "show");

  // With close-on-hide off, a fresh window really closes on velClose and saves the last user once.
  common::ShelfProfile().WriteInt("COMMON", "bClose", 0);
  window_->Finish();
  Open();
  page_->Flash("velClose");
  Step();
  EXPECT_TRUE(window_->closing());
  EXPECT_EQ(surface_.log.back(), "close");
  EXPECT_EQ(host_.last_user_saves, 1);
}

TEST_F(ShelfWindowTest, OpensBooksWithTheReaderAsAnArgumentList) {
  Open();
  struct Case {
    const char* args;
    const char* argument;  // "" when nothing starts
  };
  // The arguments are "kind,id". The reader's argument is "uid*path", where the path comes from
  // locate_book. A missing comma or an empty kind starts nothing.
  const Case cases[] = {
      {"Vellum,bk-1", "READER*/books/bk-1.Vellum"},
      {"anything,bk-2", "READER*"},  // no file: the reader starts all the same
      {"bk-1", ""},
      {",bk-1", ""},
  };
  for (const Case& c : cases) {
    desktop_.programs.clear();
    page_->Flash("OpenBook", c.args);
    Step();
    if (*c.argument == 0) {
      EXPECT_TRUE(desktop_.programs.empty()) << c.args;
    } else {
      EXPECT_EQ(desktop_.programs,
                (std::vector<std::vector<std::string>>{{home_.path() + "VelReader", c.argument}}))
          << c.args;
    }
  }
  // The reader reports the book open: it is marked read for the user.
  window_->OnThreadMessage(ToThreadMessage(WindowMessage::kBookOpened));
  EXPECT_EQ(read_marks_, std::vector<std::string>{"READER bk-2"});

  // A program that is not installed is reported, not pretended.
  page_->Event("open");  // a page listens: the report is a page dialog
  Step();
  // The desktop now fails to start programs, which must surface as a message box in the page.
  desktop_.programs_start = false;
  page_->Flash("OpenBook", "Vellum,bk-1");
  Calls calls = Step();
  EXPECT_EQ(Count(calls, R"("call":"messageBox")"), 1);
  EXPECT_EQ(Count(calls, "VelReader is not installed"), 1) << calls.front();
  // A folder holding _HTML_/Main.kfy is treated as an old book, whose player is reported missing.
  // A folder without it produces no calls at all.
  platform::testing::WriteTestFile(home_.path() + "old/_HTML_/Main.kfy", "kfy");
  page_->Flash("OpenBook", "OLDVELLUM," + home_.path() + "old");
  calls = Step();
  EXPECT_EQ(Count(calls, "libLeafPlayer.so is not installed"), 1);
  page_->Flash("OpenBook", "OldVellum," + home_.path() + "nothing-here");
  EXPECT_TRUE(Step().empty());
}

// The user and the document are UTF-8 in memory whatever the system code
// page: the page and the download list get them as they are, and only the
// reader's command line, which takes the system code page, gets GBK.
TEST_F(ShelfWindowTest, AChineseUserMeetsTheSystemCodePageOnlyAtItsEdges) {
  // The system code page is GBK for this test only and is set back to UTF-8 at the end.
  platform::SetSystemCodePage(platform::kCodePageGbk);
  const std::string uid = "读者";
  // The GBK form of the user name, expected only on the reader's command line.
  const std::string gbk_uid =
      *platform::ConvertCodePage(uid, platform::kCodePageUtf8, platform::kCodePageGbk);
  host_.user_.uid = uid;
  host_.info = "<Info><name>读者</name><NID>维伦读者</NID></Info>";
  Open(/*page_loads=*/false);
  Calls calls = page_->Take();
  // The document reaches the page in UTF-8, with only '<' escaped.
  EXPECT_EQ(Count(calls, R"(\u003cname\u003e读者\u003c/name\u003e\u003cNID\u003e维伦读者)"), 1);

  page_->Event("open");
  Step();
  page_->Flash("OpenBook", "Vellum,bk-1");
  Step();
  EXPECT_EQ(desktop_.programs, (std::vector<std::vector<std::string>>{
                                   {home_.path() + "VelReader", gbk_uid + "*/books/bk-1.Vellum"}}));
  window_->OnThreadMessage(ToThreadMessage(WindowMessage::kBookOpened));
  EXPECT_EQ(read_marks_, std::vector<std::string>{uid + " bk-1"});  // the library is UTF-8
  page_->Flash("bagDownload", "http://store.example/download?books=b1");
  Step();
  EXPECT_EQ(downloads_.requests,  // the download list is UTF-8 too
            std::vector<std::string>{uid + " http://store.example/download?books=b1"});
  platform::SetSystemCodePage(platform::kCodePageUtf8);
}

TEST_F(ShelfWindowTest, MessagesFromTheSuite) {
  // A local sign-in, so the document is withheld until the suite asks for it.
  host_.state = 2;
  Open();
  page_->Take();
  window_->OnThreadMessage(ToThreadMessage(WindowMessage::kShowShelfFrame));
  EXPECT_EQ(Count(Step(), Frame(1)), 1);
  window_->OnThreadMessage(ToThreadMessage(WindowMessage::kSendInfoDocument));
  Calls calls = Step();
  EXPECT_EQ(Count(calls, kInfoCall), 1);
  EXPECT_EQ(Count(calls, Frame(4)), 1);

  // The reader asks for another user: hidden while the sign-in page shows.
  host_.on_change_user = [this] { EXPECT_EQ(surface_.log.back(), "hide"); };
  window_->OnThreadMessage(ToThreadMessage(WindowMessage::kChangeUser));
  EXPECT_EQ(host_.user_changes, 1);
  EXPECT_EQ(surface_.log.back(), "show");
  // The page's own changeuser command reaches the host as well, which makes two changes in total.
  page_->Flash("changeuser");
  Step();
  EXPECT_EQ(host_.user_changes, 2);

  // The store request that added nothing: message 62013 in the page.
  DownloadFailureNotices failures(0, window_->prompter());
  window_->set_download_failures(&failures);
  failures.Report("http://store.example/download?books=x");
  window_->OnThreadMessage(ToThreadMessage(WindowMessage::kDownloadFailed, 1));
  calls = Step();
  EXPECT_EQ(Count(calls, R"("call":"messageBox")"), 1);
  EXPECT_EQ(Count(calls, "books=x"), 1);

  // An update is staged: the offer, and the timer slows to 20 minutes.
  window_->OnThreadMessage(ToThreadMessage(WindowMessage::kUpdateStaged));
  calls = Step();
  EXPECT_TRUE(host_.update_waits);
  EXPECT_EQ(Count(calls, R"("call":"updateOffer","show":true)"), 1);
  EXPECT_EQ(Count(calls, R"("code":2027)"), 1);
  EXPECT_TRUE(Step(ShelfWindow::kTimerMs * 5).empty());
  calls = Step(ShelfWindow::kUpdateOfferTimerMs);
  EXPECT_EQ(Count(calls, R"("call":"updateOffer","show":true)"), 1);  // shown again
  EXPECT_EQ(Count(calls, "sXmlDownloadInfo"), 1);
  // Its click installs it.
  page_->Flash("UpdateClick");
  calls = Step();
  EXPECT_EQ(updater_.runs, std::vector<std::string>{home_.path()});
  EXPECT_FALSE(host_.update_waits);
  EXPECT_EQ(Count(calls, R"("call":"updateOffer","show":false)"), 1);
  EXPECT_TRUE(Step(ShelfWindow::kUpdateOfferTimerMs).empty());  // the timer has stopped
}

TEST_F(ShelfWindowTest, DownloadListEverySecondAndTheNotices) {
  Open();
  page_->Take();
  // The download timer runs every 1000 ms. At 999 ms nothing is sent, and one more millisecond
  // sends the list.
  EXPECT_TRUE(Step(999).empty());
  downloads_.list = "<Root downloads=\"False\"><File name=\"a\"/></Root>";
  // Five new names: the notice names the first three and then "...". The text is compared as the
  // window writes it.
  downloads_.added = {"Moon", "Star", "Sea", "Sky", "Sun"};
  Calls calls = Step(1);
  EXPECT_EQ(Count(calls, R"("name":"sXmlDownloadInfo","value":"\u003cRoot downloads=\"False\"\u003e)"), 1);
  ASSERT_EQ(Count(calls, R"("call":"notice")"), 1);
  EXPECT_EQ(Count(calls, "5 book(s), including Moon, Star, Sea, ..., begin to downoad"), 1);
  EXPECT_EQ(Count(calls, R"("code":96,"showMs":2,"stayMs":5000,"hideMs":2)"), 1);
  // A desktop notification comes with the page notice.
  EXPECT_EQ(desktop_.notifications.size(), 1u);
  // Only the newest list waits for a page that does not poll.
  Step(1000);
  Step(1000);
  EXPECT_EQ(Count(page_->Take(), "sXmlDownloadInfo"), 0);

  // A click on the notice shows the download center.
  page_->Event("notice", {{"code", "96"}});
  calls = Step();
  EXPECT_EQ(Count(calls, Frame(5)), 1);
  // The first click hid the notice, so a second click has no effect.
  page_->Event("notice", {{"code", "96"}});  // hidden by the click: nothing more
  EXPECT_EQ(Count(Step(), Frame(5)), 0);

  // Two files have finished. Their names are joined without a space in the code 80 notice, which
  // stays up for 8000 ms. A click on it moves to frame 3.
  downloads_.finished =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Root><File name=\"Moon\" id=\"m\" />\r\n"
      "<File name=\"Star\" id=\"s\" />\r\n</Root>\r\n";
  page_->Flash("BokDownOk");
  calls = Step();
  EXPECT_EQ(Count(calls, "2 book(s), including Moon,Star, finished downloading."), 1);
  EXPECT_EQ(Count(calls, R"("code":80,"showMs":2,"stayMs":8000,"hideMs":2)"), 1);
  page_->Event("notice", {{"code", "80"}});
  EXPECT_EQ(Count(Step(), Frame(3)), 1);
  // TakeFinished already cleared the result, so this time there is nothing to announce.
  page_->Flash("BokDownOk");  // nothing finished since
  EXPECT_EQ(Count(Step(), R"("call":"notice")"), 0);

  // The request is passed to the store under the current user's uid.
  page_->Flash("bagDownload", "http://store.example/download?books=b1");
  Step();
  EXPECT_EQ(downloads_.requests,
            std::vector<std::string>{"READER http://store.example/download?books=b1"});
}

TEST_F(ShelfWindowTest, TheTourComesAndGoes) {
  // A first run while online opens in the tour.
  host_.first = true;
  host_.state = 1;
  Open();
  EXPECT_TRUE(window_->tour());
  page_->Event("key", {{"key", "Escape"}});
  Calls calls = Step();
  EXPECT_FALSE(window_->tour());
  EXPECT_EQ(Count(calls, R"("call":"tour","show":false)"), 1);
  // Leaving a first-run tour sends the document, because the shelf has not shown before.
  EXPECT_EQ(Count(calls, kInfoCall), 1);  // the shelf shows for the first time
  // Outside the tour, Escape and velReturn produce no calls.
  page_->Event("key", {{"key", "Escape"}});  // outside the tour: nothing
  page_->Flash("velReturn");
  EXPECT_TRUE(Step().empty());
  // The first velteach enters the tour again. A second one does nothing while the tour is showing.
  page_->Flash("velteach");
  EXPECT_EQ(Count(Step(), R"("call":"tour","show":true)"), 1);
  page_->Flash("velteach");  // already in it
  EXPECT_TRUE(Step().empty());
  window_->OnThreadMessage(ToThreadMessage(WindowMessage::kLeaveTour));
  calls = Step();
  EXPECT_EQ(Count(calls, R"("call":"tour","show":false)"), 1);
  // The shelf was already shown before this tour, so no document is sent when it ends.
  EXPECT_EQ(Count(calls, kInfoCall), 0);  // the shelf was there before the tour
}

TEST_F(ShelfWindowTest, ClientMessagesWaitForTheWindowThenTwoMinutesThenTwentyEach) {
  // A member with a token, and two messages of the store for him.
  AddStoreMember("reader", "vellum");
  // Signs in through the store. The token is the text between <token> and </token>, and 7 is the
  // length of "<token>".
  std::string answer = Control("/login/GetUserToken.aspx?uid=reader&pwd=vellum");
  size_t token = answer.find("<token>");
  ASSERT_NE(token, std::string::npos) << answer;
  host_.user_.token = answer.substr(token + 7, answer.find("</token>") - token - 7);
  // Two store messages for the member: one with a web address and one with a file address.
  Control("/control/client-message?text=New%20books&url=http%3A%2F%2Fstore.example%2Fnew");
  Control("/control/client-message?text=Evil&url=file%3A%2F%2F%2Fetc%2Fpasswd");

  // A quiet start counts as ready without the page load event, so the message thread runs anyway.
  host_.quiet = true;  // ready at once: a quiet window loads without showing
  Open(/*page_loads=*/false);
  page_->Take();
  // Polls up to 300 times, 20 ms apart, for a notice posted by the message thread. It returns an
  // empty list if none comes.
  auto next_notice = [this] {
    for (int i = 0; i < 300; ++i) {
      Calls calls = Step();
      if (Count(calls, R"("call":"notice")") > 0) return calls;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Calls{};
  };
  // The first two-minute wait passes at once, and the first message arrives as a code 64 notice.
  // Clicking it opens its address.
  Calls calls = next_notice();
  EXPECT_EQ(Count(calls, R"("text":"New books","code":64,"showMs":500,"stayMs":5000,"hideMs":500)"), 1);
  page_->Event("notice", {{"code", "64"}});
  Step();
  EXPECT_EQ(desktop_.addresses, std::vector<std::string>{"http://store.example/new"});
  // Releases the first twenty-minute wait so that the second message can arrive.
  gate_clock_.OpenGate();  // the twenty minutes after the first message
  calls = next_notice();
  EXPECT_EQ(Count(calls, R"("text":"Evil","code":64)"), 1);
  page_->Event("notice", {{"code", "64"}});
  Step();
  // Its address is not a web address, so only the first address was ever opened.
  EXPECT_EQ(desktop_.addresses.size(), 1u);  // not a web address: not opened
  // The thread is then in its third wait. The recorded waits are 120000 ms, then 1200000 ms twice.
  window_->Finish();  // stops the thread in its last wait
  EXPECT_EQ(gate_clock_.sleeps(),
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(120000),
                                                     std::chrono::milliseconds(1200000),
                                                     std::chrono::milliseconds(1200000)}));
}

TEST_F(ShelfWindowTest, ClientMessagesGiveUpWhenThePageNeverLoads) {
  // Polls up to 100 times, 10 ms apart, until fifteen waits are recorded.
  Open(/*page_loads=*/false);
  for (int i = 0; i < 100 && gate_clock_.sleeps().size() < 15; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  window_->Finish();
  // Fifteen waits of 100 ms for the page, after which no client message is logged at the store.
  EXPECT_EQ(gate_clock_.sleeps(), std::vector<std::chrono::milliseconds>(15, std::chrono::milliseconds(100)));
  EXPECT_EQ(Control("/control/log").find("ClientMsg"), std::string::npos);
}

TEST_F(ShelfWindowTest, ImportsWhatThePageUploaded) {
  Open();
  // Uploads for batch b1: one sample book and one file that is not a container.
  const std::string folder = window_->channel()->upload_folder() + "/b1/";
  bookfile::testing::WriteSampleBook(folder + "0-Moon.vellum", bookfile::testing::SampleBook("bk-moon"));
  platform::testing::WriteTestFile(folder + "1-Broken.vellum", "not a container");
  window_->channel()->AddUpload("b1", folder + "0-Moon.vellum");
  window_->channel()->AddUpload("b1", folder + "1-Broken.vellum");
  page_->Take();
  page_->Event("import", {{"batch", "b1"}, {"source", "dialog"}});
  Calls calls;
  // The import runs off the test thread. Calls are gathered for up to 500 polls, 10 ms apart,
  // until frame 3 shows the import has ended.
  for (int i = 0; i < 500 && Count(calls, Frame(3)) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Calls more = Step();
    calls.insert(calls.end(), more.begin(), more.end());
  }
  EXPECT_GE(Count(calls, R"("call":"importProgress","batch":"b1")"), 1);
  // The failure names the file without its "1-" prefix.
  EXPECT_EQ(Count(calls, R"("call":"importEnd","batch":"b1","result":"ok","imported":1,)"
                         R"("failed":[{"file":"Broken.vellum")"),
            1);
  EXPECT_EQ(Count(calls, Frame(3)), 1);
  // The good file stays where it is, and the broken one is removed.
  EXPECT_EQ(platform::GetPathKind(folder + "0-Moon.vellum"), platform::PathKind::kFile);
  EXPECT_EQ(platform::GetPathKind(folder + "1-Broken.vellum"), platform::PathKind::kMissing);

  // Dropped while the tour shows: not imported.
  window_->channel()->AddUpload("b2", folder + "0-Moon.vellum");
  // A drop while the tour is showing ends its batch as cancelled, with nothing imported.
  page_->Flash("velteach");
  page_->Event("import", {{"batch", "b2"}, {"source", "drop"}});
  calls = Step();
  EXPECT_EQ(Count(calls, R"("call":"importEnd","batch":"b2","result":"cancel","imported":0)"), 1);
}

}  // namespace
}  // namespace shelf
