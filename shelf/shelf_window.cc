// SPDX-License-Identifier: MIT
#include "shelf/shelf_window.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "common/codecs.h"
#include "common/file_routines.h"
#include "common/http_fetch.h"
#include "common/settings.h"
#include "common/xml_dom_document.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shared_library.h"
#include "platform/thread_message.h"
#include "platform/user_language.h"
#include "shelf/download_notices.h"
#include "shelf/shelf_app.h"
#include "shelf/shelf_strings.h"

namespace shelf {
namespace {

// Every profile value the window uses lives in this section: bAuto, bClose and bToday are read at
// Start and again after the settings dialog ends with OK, and Width and Height are read at Start
// and written by each Resize.
constexpr char kProfileSection[] = "COMMON";
// Size used when the profile has no Width or Height. Resize writes the new size back, so later
// starts open at that size.
constexpr int kDefaultWidth = 985;
constexpr int kDefaultHeight = 530;
// A message with number 0 only wakes the main thread's loop.
constexpr uint32_t kWakeMessage = 0;
// The update offer's notice: a click runs the updater.
constexpr int kNoticeUpdate = static_cast<int>(WindowMessage::kRunUpdater);

// Dragging keeps the window within these distances of the screen's edges.
constexpr int kDragLeftMin = -400;
// The left and top limits bound the window's corner directly. The right and bottom ones are slack
// past the screen's size: on a 1920-wide screen the right edge may reach 2420.
constexpr int kDragTopMin = -20;
constexpr int kDragRightSlack = 500;
constexpr int kDragBottomSlack = 300;

// Client messages: the window must become ready within 15 checks 100 ms
// apart; the first fetch waits 2 minutes, each shown message 20 minutes.
constexpr int kReadyChecks = 15;
// With kReadyChecks, the client thread waits at most 15 × 100 ms = 1.5 s for ready_ before it
// gives up on messages for this run.
constexpr std::chrono::milliseconds kReadyCheck(100);
constexpr std::chrono::milliseconds kFirstClientMessageWait(120000);
constexpr std::chrono::milliseconds kClientMessageGap(1200000);

// Case folding is ASCII only: +32 maps A–Z to a–z, so any other byte must match exactly. Strings
// of different lengths never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The leading decimal integer of `text` (after blanks), 0 when none.
int LeadingInt(std::string_view text) {
  // Only spaces and tabs are skipped. " 42px" gives 42. "abc", a leading '+' or an out-of-range
  // number give 0, because std::from_chars leaves `value` untouched when it fails.
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Splits at the first comma. "800,600" gives {800, 600}, "800" gives {800, 0}, ",600" gives {0,
// 600}, and "a,b" gives {0, 0}.
std::pair<int, int> Pair(std::string_view text) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return {LeadingInt(text), 0};
  return {LeadingInt(text.substr(0, comma)), LeadingInt(text.substr(comma + 1))};
}

// The string table, the host and the client-message thread hand over text in the system code page;
// the page and desktop notifications take UTF-8.
std::string Utf8(const std::string& ansi) { return common::AnsiToUtf8(ansi); }

bool IsWebAddress(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (address.size() > scheme.size() && EqualsNoCase(address.substr(0, scheme.size()), scheme)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------

ShelfWindow::ShelfWindow(WindowParts parts) : parts_(std::move(parts)) {
  // Both defaults are filled here, so later code reads *parts_.clock and parts_.out without null
  // checks.
  if (!parts_.clock) parts_.clock = &accounts::SystemClock();
  if (!parts_.out) parts_.out = stdout;
}

ShelfWindow::~ShelfWindow() { Finish(); }

// Tests can inject the time through now_ms. Otherwise a steady clock is used, so a change of the
// wall clock does not shift timer ticks or notice timing.
int64_t ShelfWindow::NowMs() const {
  if (parts_.now_ms) return parts_.now_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ShelfWindow::Run(ShelfApp& app) {
  Start(app);
  // RequestClose may set closing_ before Run. Start still runs, but the loop and the ticker never
  // start.
  if (closing_) {
    Finish();
    return;
  }
  // The timer and the page's events wake the loop; the ticks are short so
  // that the timer keeps its second.
  std::jthread ticker([thread = parts_.loop->thread_id()](std::stop_token stop) {
    while (!stop.stop_requested()) {
      // Each 200 ms wake-up lets RunUntil call Pump, which checks next_tick_ms_. A 1000 ms timer
      // therefore fires at most about one tick late.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      platform::PostToThread(thread, {kWakeMessage, 0, 0});
    }
  });
  // The loop's depth plus one is stored so that Close posts its wake message only when Close runs
  // at the depth that depth() then reports, and not inside a nested loop such as the one a yes/no
  // box runs.
  run_depth_ = parts_.loop->depth() + 1;
  parts_.loop->RunUntil([this] {
    Pump();
    return closing_;
  });
  // Reset so that a Close after the loop has returned posts no wake message.
  run_depth_ = 0;
  // The ticker is stopped and joined before Finish tears down the channel.
  ticker.request_stop();
  ticker.join();
  Finish();
}

void ShelfWindow::Start(ShelfWindowHost& host) {
  host_ = &host;
  channel_ = std::make_shared<cmdserver::PageChannel>("shelf");
  // Without a loop, the thread id stays 0 and channel or import events wake nothing; the caller
  // must then call Pump itself, as tests do.
  const uint32_t thread = parts_.loop ? parts_.loop->thread_id() : 0;
  channel_->set_on_event([thread] {
    if (thread) platform::PostToThread(thread, {kWakeMessage, 0, 0});
  });
  // An empty book_folder leaves the channel's upload folder unset; otherwise uploads land in
  // <book_folder>/Imported.
  if (!parts_.book_folder.empty()) {
    channel_->set_upload_folder(common::JoinPath(parts_.book_folder, "Imported"));
  }
  // The channel is attached before OpenPage, whose address comes from
  // parts_.channels->LaunchAddress for this channel.
  parts_.channels->Attach(channel_);
  import_ = std::make_unique<PageImport>(
      channel_.get(),
      bookfile::BookFolders{host.install_directory(), parts_.book_folder},
      [thread] {
        if (thread) platform::PostToThread(thread, {kWakeMessage, 0, 0});
      });

  // Creation: our own tour (drawn by the page) stands in for the tour movie.
  tour_ = host.first_run();
  quiet_ = host.quiet_start();
  const common::UserProfile profile = common::ShelfProfile();
  // Each flag defaults to 1 (on) when absent, and any non-zero value counts as on.
  auto_start_ = profile.GetInt(kProfileSection, "bAuto", 1) != 0;
  hide_on_close_ = profile.GetInt(kProfileSection, "bClose", 1) != 0;
  show_today_ = profile.GetInt(kProfileSection, "bToday", 1) != 0;
  rect_.width = profile.GetInt(kProfileSection, "Width", kDefaultWidth);
  rect_.height = profile.GetInt(kProfileSection, "Height", kDefaultHeight);
  // The first tick falls one timer_ms_ (1000 ms) after Start. OfferUpdate lengthens the period
  // later.
  next_tick_ms_ = NowMs() + timer_ms_;

  OpenPage();
  const bool read_only = host.read_only_mode();
  // After a local sign-in the token refresh sends the document once it ends.
  const bool refresh_sends = !read_only && host.sign_in_state() == 2;
  // While the tour shows, the info document waits: LeaveTour sends it when the shelf shows for the
  // first time.
  if (tour_) {
    channel_->Call("tour", common::JsonObject().Bool("show", true));
  } else {
    shelf_shown_ = true;
    // When the token refresh will send the document, it is not sent here as well.
    if (!refresh_sends) SendInfoDocument();
  }
  // The client-message thread starts in read-only mode too, and waits for ready_ by itself.
  StartClientMessages();
  if (!read_only) {
    // While the tour shows, the refresh is put off; LeaveTour starts it when the shelf first
    // appears.
    if (host.sign_in_state() == 2 && !tour_) host.StartTokenRefresh();
    if (!host.updater_busy() && parts_.start_update_check) parts_.start_update_check();
  }
  host.StartUsageReport();
}

void ShelfWindow::OpenPage() {
  NewPageAddress();
  // A quiet start keeps the window closed until someone asks for it; the
  // page counts as loaded, as the movie of a hidden window would.
  if (quiet_) {
    // With ready_ already true, the client thread can go on and a later SetReady does nothing. The
    // surface stays unopened until ShowWindow finds it closed and opens it.
    ready_ = true;
    return;
  }
  parts_.surface->Open(page_address_, rect_);
  hidden_ = false;
}

void ShelfWindow::NewPageAddress() {
  page_address_ = "http://127.0.0.1:" + std::to_string(host_->port()) +
                  parts_.channels->LaunchAddress(*channel_, kShelfPagePath);
  std::fprintf(parts_.out, "http://127.0.0.1:%d/\nShelf at %s\n", host_->port(),
               page_address_.c_str());
  // Flushed so that a program reading a pipe sees the address at once.
  std::fflush(parts_.out);
}

void ShelfWindow::Finish() {
  // The client thread is stopped first because it reads this object's fields and pushes into
  // client_messages_.
  if (client_thread_.joinable()) {
    client_thread_.request_stop();
    client_thread_.join();
  }
  // The import is dropped before the channel is closed, because PageImport was given the channel's
  // raw pointer.
  import_.reset();
  if (channel_) {
    channel_->Close();
    parts_.channels->Detach(channel_);
  }
  // With host_ null, Pump, OnThreadMessage and BringToFront do nothing, and RequestClose only sets
  // closing_.
  host_ = nullptr;
}

void ShelfWindow::Pump() {
  // Before Start and after Finish there is nothing to pump.
  if (!host_) return;
  while (std::optional<cmdserver::PageEvent> event = channel_->Next()) {
    HandleEvent(*event);
    // Once an event has closed the window, the remaining events stay queued and the timer does not
    // run.
    if (closing_) return;
  }
  std::vector<std::pair<std::string, std::string>> messages;
  {
    std::lock_guard<std::mutex> lock(messages_mu_);
    // The swap keeps the lock short; notices are raised without holding it.
    messages.swap(client_messages_);
  }
  for (auto& [text, address] : messages) {
    // Each message overwrites the stored address, so a click opens the address of the last message
    // shown.
    client_message_address_ = address;
    ShowNotice(text, 500, 5000, 500, kNoticeClientMessage);
  }
  if (import_) {
    // Only an import that ended successfully switches the page to frame 3. A failure, or no end
    // yet, changes nothing.
    if (std::optional<bool> ok = import_->TakeEnded(); ok && *ok) GotoFrame(3);
  }
  if (timer_running_ && NowMs() >= next_tick_ms_) {
    // The next tick counts from now, not from the missed due time, so lost ticks are not made up:
    // due at 5000 and pumped at 5700 gives the next at 6700.
    next_tick_ms_ = NowMs() + timer_ms_;
    OnTimer();
  }
}

// --- Page events -------------------------------------------------------------

void ShelfWindow::HandleEvent(const cmdserver::PageEvent& event) {
  const std::string& name = event.name;
  if (name == "flash") {
    HandleFlash(event.Get("command"), event.Get("args"));
  } else if (name == "open") {
    // The page has loaded and opened its channel: the movie's ready state 4.
    SetReady();
  } else if (name == "answer") {
    // Answers are keyed by box id. A missing or non-numeric id is stored under 0, which
    // PagePrompter never hands out because next_box_ starts at 1.
    answers_[static_cast<uint32_t>(LeadingInt(event.Get("id")))] = event.Get("value");
  } else if (name == "notice") {
    // A click on the notice the page draws: message 1147 when it is clickable.
    if (std::optional<int> code = notifier_.Click(NowMs())) HandleNoticeClick(*code);
  } else if (name == "screen") {
    // Width and height are joined with a comma so Pair can parse them. A missing or non-numeric
    // value gives 0 and the event is ignored.
    auto [width, height] = Pair(event.Get("width") + "," + event.Get("height"));
    if (width > 0 && height > 0) {
      // Only the first valid size centres the window; later sizes only change the limits DragTo
      // checks.
      const bool first = !screen_;
      screen_ = WindowRect{0, 0, width, height};
      if (first) Centre();  // the window opens in the middle of the screen
    }
  } else if (name == "mouseMove") {
    // x and y are compared with the cursor position FormMove stored, and the window moves by the
    // difference.
    if (dragging_) DragTo(LeadingInt(event.Get("x")), LeadingInt(event.Get("y")));
  } else if (name == "mouseUp") {
    dragging_ = false;
  } else if (name == "key") {
    const std::string key = event.Get("key");
    if (key == "Escape" && tour_) LeaveTour();  // Esc does nothing else
    // F1 goes straight to OpenFile, which refuses a missing file. OpenHelp's fallback to the
    // store's page is not used here.
    if (key == "F1") parts_.desktop->OpenFile(host_->install_directory() + "Vellum.chm");
  } else if (name == "import") {
    ImportUploads(event);
  } else if (name == "importStop") {
    if (import_) import_->Stop();
  }
}

void ShelfWindow::HandleFlash(const std::string& command, const std::string& args) {
  const bool read_only = host_->read_only_mode();
  // Flash commands are matched ignoring ASCII case, so "formmove" acts like "FormMove".
  auto is = [&command](std::string_view name) { return EqualsNoCase(command, name); };
  if (is("FormMove")) {
    // args is "x,y", the cursor where the drag starts. Dragging ends on mouseUp, or when DragTo
    // finds the window too far off the screen.
    auto [x, y] = Pair(args);
    cursor_x_ = x;
    cursor_y_ = y;
    dragging_ = true;
  } else if (is("Minimize")) {
    // The page hears "minimized" only when the surface reports that it minimised. In read-only
    // mode the window is not minimised at all.
    if (!read_only && parts_.surface->Minimize()) ReportWindowState("minimized");
  } else if (is("velClose")) {
    if (hide_on_close_) {
      HideWindow();
    } else {
      Close();
    }
  } else if (is("OpenBook")) {
    OpenBook(args);
  } else if (is("SystemSet")) {
    // The flags are re-read only after the dialog ends with OK. Width and Height are not re-read
    // here.
    if (!read_only && parts_.settings_dialog && parts_.settings_dialog()) {
      const common::UserProfile profile = common::ShelfProfile();
      auto_start_ = profile.GetInt(kProfileSection, "bAuto", 1) != 0;
      hide_on_close_ = profile.GetInt(kProfileSection, "bClose", 1) != 0;
      show_today_ = profile.GetInt(kProfileSection, "bToday", 1) != 0;
    }
  } else if (is("ImportBook")) {
    channel_->Call("importDialog");
  } else if (is("BokDownOk")) {
    if (read_only || !parts_.downloads) return;
    // TakeFinished hands the finished downloads over, so a second BokDownOk does not show the same
    // ones again.
    if (std::optional<std::string> finished = parts_.downloads->TakeFinished()) {
      if (std::optional<std::string> text = FinishedDownloadsNotice(*finished)) {
        ShowNotice(*text, 2, 8000, 2, kNoticeFinishedDownloads);
      }
    }
  } else if (is("changeuser")) {
    if (!read_only) ChangeUser();
  } else if (is("StartFinish")) {
    // Only in sign-in state 1 does StartFinish send the document and mark the window ready;
    // otherwise readiness comes from the page's "open" event.
    if (host_->sign_in_state() == 1) {
      SendInfoDocument();
      SetReady();
    }
    if (host_->old_version_found()) {
      SetVariable("info_bok_str2", Utf8(host_->legacy_book_list()));
    }
  } else if (is("setsize")) {
    Resize(args);
  } else if (is("velhelp")) {
    OpenHelp();
  } else if (is("velReturn")) {
    if (tour_) LeaveTour();
  } else if (is("velteach")) {
    if (!tour_) StartTour();
  } else if (is("bagDownload")) {
    // args is the store address; the downloads are requested for the current user's uid.
    if (parts_.downloads) parts_.downloads->AskStore(args, host_->user().uid);
  } else if (is("UpdateClick")) {
    // Acts only after OfferUpdate has set run_updater_on_exit and RunUpdater has not yet cleared
    // it.
    if (host_->run_updater_on_exit()) RunUpdater();
  }
  // Unknown commands are ignored.
}

void ShelfWindow::OnThreadMessage(const platform::ThreadMessage& message) {
  const std::optional<WindowMessage> kind = WindowMessageOf(message);
  // Messages that are not window messages, and any that arrive before Start or after Finish, are
  // dropped.
  if (!host_ || !kind) return;
  switch (*kind) {
    case WindowMessage::kDownloadFailed:
      if (parts_.download_failures) parts_.download_failures->ShowPending();
      break;
    case WindowMessage::kShowShelfFrame:
      GotoFrame(1);
      break;
    case WindowMessage::kBookOpened:
      // open_target_ is the target of the last OpenBook call, set even when the book did not open;
      // it is empty before the first one.
      if (parts_.mark_read && !open_target_.empty()) {
        parts_.mark_read(host_->user().uid, open_target_);
      }
      break;
    case WindowMessage::kRunUpdater:
      RunUpdater();
      break;
    case WindowMessage::kChangeUser:
      // A kChangeUser that arrives while a user change is already under way is ignored.
      if (!changing_user_) ChangeUser();
      break;
    case WindowMessage::kLeaveTour:
      if (tour_) LeaveTour();
      break;
    case WindowMessage::kStartTour:
      if (!tour_) StartTour();
      break;
    case WindowMessage::kSendInfoDocument:
      SendInfoDocument();
      break;
    case WindowMessage::kUpdateStaged:
      OfferUpdate();
      break;
    case WindowMessage::kNoticeClick:
      // wparam carries the notice's code, so this message does what a click on the page's notice
      // does.
      HandleNoticeClick(static_cast<int>(message.wparam));
      break;
  }
}

void ShelfWindow::HandleNoticeClick(int code) {
  notifier_.HideNow();
  // The page's own notice is hidden too, with an empty text and code 0.
  channel_->Call("notice", common::JsonObject().Text("text", "").Number("code", 0).Bool(
                               "hide", true));
  if (code == kNoticeClientMessage) {
    // The store names the address: only a web address is opened.
    if (IsWebAddress(client_message_address_)) {
      parts_.desktop->OpenAddress(client_message_address_);
    }
  } else if (code == kNoticeFinishedDownloads || code == kNoticeAddedDownloads) {
    ShowWindow();
    // Both kinds of download notice bring the window up, on frame 3 for finished downloads and
    // frame 5 for added ones.
    GotoFrame(code == kNoticeFinishedDownloads ? 3 : 5);
  } else if (code == kNoticeUpdate) {
    RunUpdater();
  }
}

// --- The timer ------------------------------------------------------------------

void ShelfWindow::OnTimer() {
  if (parts_.downloads) {
    if (std::optional<std::string> list = parts_.downloads->ListText()) {
      SetVariable("sXmlDownloadInfo", *list, "sXmlDownloadInfo");
    }
    // Each tick raises at most one notice, covering every book added since the previous tick.
    if (std::optional<std::string> text = AddedDownloadsNotice(parts_.downloads->TakeAddedNames())) {
      ShowNotice(*text, 2, 5000, 2, kNoticeAddedDownloads);
    }
  }
  // While an update waits, each tick offers it again. After the first offer ticks come every 20
  // minutes, so the offer repeats at that pace.
  if (host_->run_updater_on_exit()) OfferUpdate();
  // The browser window was closed by its own close button.
  if (!hidden_ && !quiet_ && parts_.surface->State() == SurfaceState::kClosed) {
    // hidden_ is set so this check acts only once per close by the browser.
    hidden_ = true;
    // Close returns false in read-only mode. The shelf then keeps running without a window until
    // ShowWindow opens a new one.
    if (!hide_on_close_ && Close()) return;
  }
}

// --- What the window does to the page -----------------------------------------

void ShelfWindow::SetVariable(std::string_view name, std::string_view value_utf8,
                              std::string_view latest) {
  channel_->Call("SetVariable", common::JsonObject().Text("name", name).Text("value", value_utf8),
                 latest);
}

void ShelfWindow::GotoFrame(int frame) {
  channel_->Call("TGotoFrame",
                 common::JsonObject().Text("target", "OutCTRL").Number("frame", frame));
}

void ShelfWindow::SendInfoDocument() {
  // The document is set before the frame changes; both calls go over the same channel in this
  // order.
  SetVariable("info_xml_str", host_->startup_info_document());
  GotoFrame(4);
}

void ShelfWindow::ShowNotice(const std::string& text, int show_ms, int stay_ms, int hide_ms,
                             int code) {
  // The notifier keeps the notice's timing so that a later "notice" event can be turned into a
  // click code.
  notifier_.Show({text, show_ms, stay_ms, hide_ms, true, code}, NowMs());
  channel_->Call("notice", common::JsonObject()
                               .Text("text", Utf8(text))
                               .Number("code", code)
                               .Number("showMs", show_ms)
                               .Number("stayMs", stay_ms)
                               .Number("hideMs", hide_ms)
                               .Bool("clickable", true));
  // The desktop notification uses the table's app name as its title.
  parts_.desktop->Notify(ShelfString(kAppDisplayName), Utf8(text));
  // The terminal the shelf was started from hears it too.
  std::fprintf(parts_.out, "%s\n", text.c_str());
  std::fflush(parts_.out);
}

void ShelfWindow::ReportWindowState(const char* state) {
  channel_->Call("window", common::JsonObject()
                               .Text("state", state)
                               .Number("width", rect_.width)
                               .Number("height", rect_.height));
}

void ShelfWindow::SetReady() {
  // exchange lets only the first call act, whether it comes from the page's "open" event or from
  // StartFinish. The client thread reads the same flag from its own thread.
  if (ready_.exchange(true)) return;
  if (!quiet_) ShowWindow();
}

void ShelfWindow::ShowWindow() {
  // A new address means a new launch code for the page this window opens.
  if (parts_.surface->State() == SurfaceState::kClosed) {
    // Closed by its own button, or never opened (a quiet start): a new one.
    NewPageAddress();
    parts_.surface->Open(page_address_, rect_);
  }
  // quiet_ is cleared so that OnTimer's closed-window check applies from now on.
  quiet_ = false;
  hidden_ = false;
  parts_.surface->Show();
  ReportWindowState("normal");
}

void ShelfWindow::HideWindow() {
  hidden_ = true;
  parts_.surface->Hide();
  ReportWindowState("hidden");
}

void ShelfWindow::BringToFront() {
  // Ignored while ChangeUser runs, because ChangeUser shows the window itself once the host is
  // done.
  if (!host_ || changing_user_) return;
  ShowWindow();
}

// --- Tour, user, size ---------------------------------------------------------------

void ShelfWindow::StartTour() {
  tour_ = true;
  channel_->Call("tour", common::JsonObject().Bool("show", true));
}

void ShelfWindow::LeaveTour() {
  tour_ = false;
  channel_->Call("tour", common::JsonObject().Bool("show", false));
  // Later exits only hide the tour; the first one also does what a tourless Start does.
  if (shelf_shown_) return;
  // The shelf shows for the first time: as when its movie is created.
  shelf_shown_ = true;
  if (host_->sign_in_state() == 1) SendInfoDocument();
  if (host_->sign_in_state() == 2 && !host_->read_only_mode()) host_->StartTokenRefresh();
}

void ShelfWindow::ChangeUser() {
  HideWindow();
  // The flag is set for the whole of host_->ChangeUser, so BringToFront and kChangeUser requests
  // that arrive meanwhile are ignored.
  changing_user_ = true;
  host_->ChangeUser();
  changing_user_ = false;
  ShowWindow();
}

void ShelfWindow::Resize(const std::string& args) {
  auto [width, height] = Pair(args);
  // Zero, negative, unparsable or unchanged sizes do nothing, and then the profile is not
  // rewritten.
  if (width <= 0 || height <= 0 || (width == rect_.width && height == rect_.height)) return;
  // The surface's current position is kept, so a resize does not undo a move. When the surface
  // gives no bounds, rect_ keeps its own position.
  if (std::optional<WindowRect> bounds = parts_.surface->Bounds()) {
    rect_.left = bounds->left;
    rect_.top = bounds->top;
  }
  rect_.width = width;
  rect_.height = height;
  parts_.surface->SetBounds(rect_);
  const common::UserProfile profile = common::ShelfProfile();
  profile.WriteInt(kProfileSection, "Width", width);
  profile.WriteInt(kProfileSection, "Height", height);
  ReportWindowState(hidden_ ? "hidden" : "normal");
}

void ShelfWindow::Centre() {
  if (!screen_) return;
  // Example: a 1920 × 1080 screen and a 985 × 530 window give left (1920 − 985) / 2 = 467 and top
  // 275. A window larger than the screen goes to 0.
  rect_.left = rect_.width > screen_->width ? 0 : (screen_->width - rect_.width) / 2;
  rect_.top = rect_.height > screen_->height ? 0 : (screen_->height - rect_.height) / 2;
  parts_.surface->SetBounds(rect_);
}

void ShelfWindow::DragTo(int x, int y) {
  // The surface's bounds replace rect_ first, so a move made outside the page is not lost.
  if (std::optional<WindowRect> bounds = parts_.surface->Bounds()) rect_ = *bounds;
  WindowRect moved = rect_;
  // Example: left 100 with the cursor going from 200 to 260 gives left 160.
  moved.left += x - cursor_x_;
  moved.top += y - cursor_y_;
  const int screen_width = screen_ ? screen_->width : 0;
  const int screen_height = screen_ ? screen_->height : 0;
  // Before the page reports a screen size there is no limit.
  if (screen_ && (moved.left < kDragLeftMin || moved.top < kDragTopMin ||
                  moved.right() > screen_width + kDragRightSlack ||
                  moved.bottom() > screen_height + kDragBottomSlack)) {
    // Too far off the screen: back to the middle, and the drag ends.
    dragging_ = false;
    Centre();
    return;
  }
  rect_ = moved;
  parts_.surface->SetBounds(rect_);
  // The cursor is stored only after a move that is kept.
  cursor_x_ = x;
  cursor_y_ = y;
}

// --- Books, help, imports ---------------------------------------------------------------

void ShelfWindow::OpenBook(const std::string& args) {
  size_t comma = args.find(',');
  // args is "kind,target". No comma, or an empty kind, opens nothing; the target keeps any later
  // commas and may be empty.
  if (comma == std::string::npos || comma == 0) return;
  const std::string kind = args.substr(0, comma);
  const std::string target = args.substr(comma + 1);
  // Stored before any check, so kBookOpened marks this target even when nothing opened.
  open_target_ = target;
  // The reader and the legacy player take the user in the system code page.
  const std::string uid = common::Utf8ToAnsi(host_->user().uid);
  const std::string install = host_->install_directory();
  if (EqualsNoCase(kind, "OldVellum")) {
    // A legacy book is opened through <target>/_HTML_/Main.kfy, which must be a regular file.
    const std::string book = common::JoinPath(common::JoinPath(target, "_HTML_"), "Main.kfy");
    if (platform::GetPathKind(book) != platform::PathKind::kFile) return;
    // The player's file name comes from the platform's naming of shared libraries.
    const std::string library = install + platform::SharedLibraryFileName("LeafPlayer");
    if (platform::GetPathKind(library) != platform::PathKind::kFile) {
      ShowProgramMissing(library);
      return;
    }
    // The player runs its own window; the shelf does not wait for it.
    std::thread([desktop = parts_.desktop, library, book, uid] {
      // Runs on a detached thread because PlayLegacyBook waits for the player. The thread captures
      // copies and the desktop pointer, not this window.
      desktop->PlayLegacyBook(library, book, uid);
    }).detach();
    return;
  }
  // Without locate_book the path is empty, and the reader still starts.
  const std::string path = parts_.locate_book ? parts_.locate_book(target) : std::string();
  const std::string reader = install + "VelReader";
  // The user id and the container travel as one argument, never through a
  // shell; a book whose file is missing still starts the reader.
  if (!parts_.desktop->StartProgram({reader, uid + "*" + path})) ShowProgramMissing(reader);
}

void ShelfWindow::ShowProgramMissing(const std::string& program) {
  // The number 0 is passed only because FormatShelfString takes one; kProgramMissing's text has
  // only a "%s".
  prompter_.Show({ShelfString(kAppDisplayName),
                  FormatShelfString(ShelfString(kProgramMissing), 0, program),
                  platform::PromptButtons::kOk, platform::PromptAnswer::kOk});
}

void ShelfWindow::OpenHelp() {
  const std::string help = host_->install_directory() + "Vellum.chm";
  // A locally installed help file is preferred; otherwise the store's help page opens in the
  // browser.
  if (platform::GetPathKind(help) == platform::PathKind::kFile) {
    parts_.desktop->OpenFile(help);
    return;
  }
  parts_.desktop->OpenAddress(host_->store_web_address() + "/download/help/shelf.html");
}

void ShelfWindow::ImportUploads(const cmdserver::PageEvent& event) {
  const std::string batch = event.Get("batch");
  // Uploads are taken before the cancel check, so the files of a cancelled batch are also removed
  // from disk.
  std::vector<std::string> paths = channel_->TakeUploads(batch);
  // Files dropped while the tour shows are not imported.
  if ((event.Get("source") == "drop" && tour_) || event.Get("stopped") == "1") {
    for (const std::string& path : paths) platform::RemoveFile(path);
    // The page still gets importEnd for the batch: result "cancel", 0 imported, no failures.
    channel_->Call("importEnd", common::JsonObject()
                                    .Text("batch", batch)
                                    .Text("result", "cancel")
                                    .Number("imported", 0)
                                    .Raw("failed", "[]"));
    return;
  }
  // The uploaded files are handed to PageImport, whose end Pump collects through TakeEnded.
  import_->Start(host_->user().uid, batch, std::move(paths), /*uploaded=*/true);
}

// --- Updates ------------------------------------------------------------------------------

void ShelfWindow::OfferUpdate() {
  // Repeated offers from OnTimer find the timer already switched, so they do not push the next
  // tick further out.
  const bool first = timer_ms_ != kUpdateOfferTimerMs;
  host_->set_run_updater_on_exit(true);
  channel_->Call("updateOffer", common::JsonObject()
                                    .Bool("show", true)
                                    .Text("title", Utf8(ShelfString(kUpdateTitle)))
                                    .Text("text", Utf8(ShelfString(kUpdateReady))));
  ShowNotice(ShelfString(kUpdateReady), 500, 10000, 500, kNoticeUpdate);
  if (first) {
    // From now on the periodic work runs every 20 minutes.
    timer_ms_ = kUpdateOfferTimerMs;
    next_tick_ms_ = NowMs() + timer_ms_;
  }
}

void ShelfWindow::RunUpdater() {
  channel_->Call("updateOffer", common::JsonObject().Bool("show", false));
  // The timer stops for good: no more download lists or offers after the updater is run.
  timer_running_ = false;
  // Cleared so UpdateClick and OnTimer stop re-running or re-offering.
  host_->set_run_updater_on_exit(false);
  if (parts_.updater) parts_.updater->RunUpdateNow(host_->install_directory());
}

// --- Closing ---------------------------------------------------------------------------

bool ShelfWindow::Close() {
  // In read-only mode, and before Start or after Finish, nothing closes and closing_ stays false.
  if (!host_ || host_->read_only_mode()) return false;
  host_->SaveLastUser();
  channel_->Call("updateOffer", common::JsonObject().Bool("show", false));
  closing_ = true;
  parts_.surface->Close();
  // The wake message makes RunUntil check closing_ at once instead of waiting for the next ticker
  // wake-up.
  if (run_depth_ != 0 && parts_.loop->depth() == run_depth_) {
    platform::PostToThread(parts_.loop->thread_id(), {kWakeMessage, 0, 0});
  }
  return true;
}

void ShelfWindow::RequestClose() {
  if (!host_) {
    closing_ = true;  // asked before the window ran: it does not open
    return;
  }
  Close();
}

// --- Message boxes -------------------------------------------------------------------------

platform::PromptAnswer ShelfWindow::PagePrompter::Show(const platform::Prompt& prompt) {
  ShelfWindow& w = *window_;
  // With no channel, or no page connected within 10 s, the box is asked in the terminal instead.
  if (!w.channel_ || !w.channel_->PageConnected(std::chrono::seconds(10))) {
    return platform::TerminalPrompter().Show(prompt);
  }
  // Ids start at 1 and count up per box, so nested boxes do not collide in answers_.
  const uint32_t id = w.next_box_++;
  const bool yes_no = prompt.buttons == platform::PromptButtons::kYesNo;
  w.channel_->Call("messageBox", common::JsonObject()
                                     .Number("id", id)
                                     .Text("caption", Utf8(prompt.caption))
                                     .Text("text", Utf8(prompt.text))
                                     .Text("buttons", yes_no ? "yesno" : "ok"));
  // A box with only OK needs no answer.
  if (!yes_no || !w.parts_.loop) return platform::PromptAnswer::kOk;
  // The nested loop pumps page events so the "answer" event can reach answers_. It also ends when
  // the window closes or the page stays disconnected.
  w.parts_.loop->RunUntil([&w, id] {
    w.Pump();
    return w.answers_.contains(id) || w.closing_ || !w.channel_->PageConnected(std::chrono::seconds(20));
  });
  auto it = w.answers_.find(id);
  // No answer (close or disconnect) returns the prompt's default answer.
  if (it == w.answers_.end()) return prompt.default_answer;
  // Any value other than "yes" counts as No.
  platform::PromptAnswer answer =
      it->second == "yes" ? platform::PromptAnswer::kYes : platform::PromptAnswer::kNo;
  w.answers_.erase(it);
  return answer;
}

// --- Client messages -------------------------------------------------------------------------

void ShelfWindow::StartClientMessages() {
  // The user's token travels in the query string of the store's login address.
  const std::string address =
      common::StoreLoginAddress() + "/ClientMsg.aspx?token=" + host_->user().token;
  client_thread_ = std::jthread([this, address](std::stop_token stop) {
    accounts::Clock& clock = *parts_.clock;
    int checks = 0;
    // A quiet start sets ready_ at once, so the thread goes straight to its first wait.
    while (!ready_ && checks < kReadyChecks) {
      if (!clock.Sleep(kReadyCheck, stop)) return;
      ++checks;
    }
    // Sleep returns false when stop is requested, which ends the thread at any wait.
    if (!ready_ || !clock.Sleep(kFirstClientMessageWait, stop)) return;
    common::HttpFetchOptions options;
    // The fetch gives up as soon as Finish requests stop.
    options.keep_going = [&stop] { return !stop.stop_requested(); };
    common::HttpAnswer answer = common::HttpFetch(address, options);
    common::XmlDomDocument document;
    // An empty body, text that does not parse, or no <root> means no messages.
    if (answer.body.empty() || !document.SetText(answer.body) || !document.NextElement("root") ||
        !document.EnterElement()) {
      return;
    }
    while (document.NextElement("msgitem")) {
      document.EnterElement();
      // Rewinding inside each item finds <msgtext> and <url> in either order.
      document.Rewind();
      std::string text = document.NextElement("msgtext") ? document.Data() : std::string();
      document.Rewind();
      const bool has_address = document.NextElement("url");
      std::string url = has_address ? document.Data() : std::string();
      document.LeaveElement();
      // An item without <url> is skipped without waiting, so no gap is spent on it.
      if (!has_address) continue;
      {
        std::lock_guard<std::mutex> lock(messages_mu_);
        // The text is turned into the system code page, the form ShowNotice expects.
        client_messages_.emplace_back(common::Utf8ToAnsi(text), std::move(url));
      }
      if (parts_.loop) platform::PostToThread(parts_.loop->thread_id(), {kWakeMessage, 0, 0});
      // Items from the one fetch are queued 20 minutes apart; no second fetch is made.
      if (!clock.Sleep(kClientMessageGap, stop)) return;
    }
  });
}

// --- The system's desktop ---------------------------------------------------------------------

bool SystemDesktop::StartProgram(const std::vector<std::string>& argv) {
  // argv[0] must be an existing regular file, so no PATH search takes place.
  if (argv.empty() || platform::GetPathKind(argv[0]) != platform::PathKind::kFile) return false;
  return platform::StartDetachedProcess(argv);
}

bool SystemDesktop::OpenAddress(const std::string& address) {
  return platform::OpenAddressWithDesktop(address);
}

bool SystemDesktop::OpenFile(const std::string& path) {
  if (platform::GetPathKind(path) != platform::PathKind::kFile) return false;
  // The file goes to xdg-open as a separate argument; the result says only whether xdg-open
  // started.
  return platform::StartDetachedProcess({"xdg-open", path});
}

void SystemDesktop::Notify(const std::string& title, const std::string& text) {
  // The first notify-send found in these two folders is used; without one, nothing is shown.
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/"}) {
    const std::string program = std::string(folder) + "notify-send";
    if (platform::GetPathKind(program) == platform::PathKind::kFile) {
      platform::StartDetachedProcess({program, "--app-name=Vellum", title, text});
      return;
    }
  }
}

std::optional<int> SystemDesktop::PlayLegacyBook(const std::string& library,
                                                 const std::string& book,
                                                 const std::string& uid) {
  using PlayFlashWnd = int (*)(const char*, const char*, const char*);
  // The library stays loaded until `player` goes out of scope, after the player has returned.
  std::unique_ptr<platform::SharedLibrary> player = platform::SharedLibrary::Load(library);
  if (!player) return std::nullopt;
  auto play = reinterpret_cast<PlayFlashWnd>(player->Symbol("PlayFlashWnd"));
  if (!play) return std::nullopt;
  return play("oldbook", book.c_str(), uid.c_str());
}

}  // namespace shelf
