// SPDX-License-Identifier: MIT
// ShelfWindow: VelShelf's main window. The shelf page (ui/shelf/) draws the
// whole user interface; this object does everything behind it: it opens the
// page in a window it steers where the browser allows (ui/window/window_surface.h),
// takes the page's Flash commands and the messages of the rest of the suite,
// pushes the download list every second, raises the notices, opens books and
// help, imports what the page uploads, and closes or hides the window.
//
// It talks to its page only through a PageChannel, so it does not know
// whether a page, a test or a terminal is at the other end; tests drive it
// step by step with Start, Pump and a clock of their own.
//
// Tied to the main thread (the one whose queue `loop` reads), except
// MovieReady. Everything in WindowParts must outlive the window.
#ifndef VELLUM_SHELF_SHELF_WINDOW_H_
#define VELLUM_SHELF_SHELF_WINDOW_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "accounts/clock.h"
#include "cmdserver/channel_service.h"
#include "cmdserver/page_channel.h"
#include "platform/message_loop.h"
#include "platform/prompt.h"
#include "shelf/download_failure_notices.h"
#include "shelf/page_import.h"
#include "shelf/shelf_services.h"
#include "shelf/taskbar_notifier.h"
#include "shelf/window_message.h"
#include "ui/window/window_surface.h"

namespace shelf {

using ui::SurfaceState;
using ui::WindowRect;
using ui::WindowSurface;

// The page the window shows, below the command server.
inline constexpr std::string_view kShelfPagePath = "/0/ui/shelf/shelf.html";

// The desktop around the window. Thread-safe.
class WindowDesktop {
 public:
  virtual ~WindowDesktop() = default;
  // Starts `argv` on its own, never through a shell; false when it did not.
  virtual bool StartProgram(const std::vector<std::string>& argv) = 0;
  // Opens an "http://" or "https://" address in the desktop's browser; any
  // other address is refused.
  virtual bool OpenAddress(const std::string& address) = 0;
  // Opens a file with the desktop's viewer for it.
  virtual bool OpenFile(const std::string& path) = 0;
  // A notification of the desktop's notification service, where there is one.
  virtual void Notify(const std::string& title, const std::string& text) = 0;
  // Calls the legacy player's PlayFlashWnd("oldbook", `book`, `uid`) in the
  // library at `library` and waits for it: its result, or std::nullopt when
  // the library or its export is missing.
  virtual std::optional<int> PlayLegacyBook(const std::string& library, const std::string& book,
                                            const std::string& uid) = 0;
};

// The download center as the window sees it. Thread-safe.
class WindowDownloads {
 public:
  virtual ~WindowDownloads() = default;
  // The download list text (UTF-8); std::nullopt while there is no center.
  virtual std::optional<std::string> ListText() = 0;
  // The names of the books added since the last call (UTF-8).
  virtual std::vector<std::string> TakeAddedNames() = 0;
  // The finished-list answer; the finished downloads are handed over.
  virtual std::optional<std::string> TakeFinished() = 0;
  // Asks the store at `address` for the books to download for `uid`.
  virtual void AskStore(const std::string& address, const std::string& uid) = 0;
};

struct WindowParts {
  platform::MessageLoop* loop = nullptr;          // required
  cmdserver::ChannelService* channels = nullptr;  // required
  WindowSurface* surface = nullptr;               // required
  WindowDesktop* desktop = nullptr;               // required
  WindowDownloads* downloads = nullptr;           // optional
  DownloadFailureNotices* download_failures = nullptr;  // optional
  UpdaterRunner* updater = nullptr;                     // optional
  // Starts the update check when the window opens; optional.
  std::function<void()> start_update_check;
  // Marks a book read by a user (UTF-8 id): the library's read mark.
  std::function<void(const std::string& user, const std::string& book_id)> mark_read;
  // Finds a book's container; "" when there is none.
  std::function<std::string(const std::string& book_id)> locate_book;
  // The settings dialog; true when it ended with OK. Optional.
  std::function<bool()> settings_dialog;
  // The folder uploads and imports start from (the book folder); empty: the
  // window takes no uploads.
  std::string book_folder;
  // The client-message thread's clock; the system's when null.
  accounts::Clock* clock = nullptr;
  // Milliseconds of a steady clock for the timers and the notifier; a steady
  // clock of the system's when empty.
  std::function<int64_t()> now_ms;
  // Where the address of the page is printed; stdout when null.
  FILE* out = nullptr;
};

class ShelfWindow : public MainWindow {
 public:
  // The window's timer; once an update is offered it runs every 20 minutes.
  static constexpr int64_t kTimerMs = 1000;
  static constexpr int64_t kUpdateOfferTimerMs = 1200000;

  explicit ShelfWindow(WindowParts parts);
  ~ShelfWindow() override;

  // MainWindow.
  void Run(ShelfApp& app) override;
  void BringToFront() override;
  void RequestClose() override;
  void OnThreadMessage(const platform::ThreadMessage& message) override;
  bool MovieReady() const override { return ready_.load(); }

  // The steps Run is made of, for tests that drive the window themselves.
  // Creates the window for `host` (which must outlive the window until
  // Finish): opens the page and does what creation does.
  void Start(ShelfWindowHost& host);
  // Handles the page's waiting events, the client messages and the timer
  // when it is due.
  void Pump();
  // Leaves: stops the client-message thread and closes the channel.
  void Finish();
  // Algorithm of the window's close button: false when nothing closed
  // (read-only mode).
  bool Close();
  bool closing() const { return closing_; }

  // REQUIRES: `notices` outlives the window; set before Run.
  void set_download_failures(DownloadFailureNotices* notices) {
    parts_.download_failures = notices;
  }
  // Message boxes as dialogs of the page (a terminal's when no page listens).
  platform::Prompter* prompter() { return &prompter_; }
  const std::shared_ptr<cmdserver::PageChannel>& channel() const { return channel_; }
  // The full address the window opened last.
  const std::string& page_address() const { return page_address_; }
  bool tour() const { return tour_; }
  const WindowRect& rect() const { return rect_; }

 private:
  class PagePrompter : public platform::Prompter {
   public:
    explicit PagePrompter(ShelfWindow* window) : window_(window) {}
    platform::PromptAnswer Show(const platform::Prompt& prompt) override;

   private:
    ShelfWindow* window_;
  };

  void HandleEvent(const cmdserver::PageEvent& event);
  void HandleFlash(const std::string& command, const std::string& args);
  void HandleNoticeClick(int code);
  void OnTimer();
  void OpenPage();
  // A new launch code for the page, printed with the address.
  void NewPageAddress();
  void SetReady();
  void ShowWindow();
  void HideWindow();
  void ReportWindowState(const char* state);
  void SendInfoDocument();
  void SetVariable(std::string_view name, std::string_view value_utf8,
                   std::string_view latest = {});
  void GotoFrame(int frame);
  void ShowNotice(const std::string& text, int show_ms, int stay_ms, int hide_ms, int code);
  void StartTour();
  void LeaveTour();
  void ChangeUser();
  void Resize(const std::string& args);
  void Centre();
  void DragTo(int x, int y);
  void OpenBook(const std::string& args);
  void OpenHelp();
  void OfferUpdate();
  void RunUpdater();
  void ImportUploads(const cmdserver::PageEvent& event);
  void ShowProgramMissing(const std::string& program);
  void StartClientMessages();
  void RunClientMessages(std::stop_token stop);
  int64_t NowMs() const;

  WindowParts parts_;
  PagePrompter prompter_{this};
  ShelfWindowHost* host_ = nullptr;
  std::shared_ptr<cmdserver::PageChannel> channel_;
  std::unique_ptr<PageImport> import_;
  std::string page_address_;
  TaskbarNotifier notifier_;
  std::string client_message_address_;

  // Profile values of section "COMMON".
  bool auto_start_ = true;
  bool hide_on_close_ = true;
  bool show_today_ = true;
  WindowRect rect_;
  std::optional<WindowRect> screen_;

  std::atomic<bool> ready_{false};
  bool quiet_ = false;
  bool tour_ = false;
  bool shelf_shown_ = false;  // the shelf (not the tour) has been shown once
  bool changing_user_ = false;
  bool dragging_ = false;
  int cursor_x_ = 0;
  int cursor_y_ = 0;
  std::string open_target_;
  bool closing_ = false;
  bool hidden_ = true;
  int64_t timer_ms_ = kTimerMs;
  int64_t next_tick_ms_ = 0;
  bool timer_running_ = true;
  int run_depth_ = 0;
  uint32_t next_box_ = 1;
  std::map<uint32_t, std::string> answers_;

  // From the client-message thread to the window's.
  std::mutex messages_mu_;
  std::vector<std::pair<std::string, std::string>> client_messages_;  // guarded
  std::jthread client_thread_;
};

// The desktop of this system: programs through platform/process.h, the
// legacy player through platform/shared_library.h, notifications through the
// desktop's "notify-send" when it is installed.
class SystemDesktop : public WindowDesktop {
 public:
  bool StartProgram(const std::vector<std::string>& argv) override;
  bool OpenAddress(const std::string& address) override;
  bool OpenFile(const std::string& path) override;
  void Notify(const std::string& title, const std::string& text) override;
  std::optional<int> PlayLegacyBook(const std::string& library, const std::string& book,
                                    const std::string& uid) override;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_SHELF_WINDOW_H_
