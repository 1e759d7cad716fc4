// SPDX-License-Identifier: MIT
// What the shelf's start-up needs from the subsystems around it, each through
// a narrow interface: signing in, the import dialog, the scan for an earlier
// program's library, downloads asked for on the command line, the shelf
// window and the updater's run at exit. The program wires the implementations;
// every call comes from the main thread, and a call that shows something runs
// a nested level of the main thread's message loop while it waits.
#ifndef VELLUM_SHELF_SHELF_SERVICES_H_
#define VELLUM_SHELF_SHELF_SERVICES_H_

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/sign_in_result.h"
#include "accounts/signed_in_user.h"
#include "platform/thread_message.h"

namespace shelf {

class ShelfApp;

// The signed-in user as the shelf keeps it for its run (UTF-8).
using ShelfUser = accounts::SignedInUser;

// What a sign-in needs to know about the running shelf to build the
// information document for the movie.
struct SignInContext {
  int port = -1;  // the command server's
  std::string version;
  bool found_old_books = false;
};

// A sign-in's outcome. `result` is one of the sign-in results: 1 at the
// server, 2 locally, 0 cancelled, -1 gave up, 9 left by the store page;
// above 0 `user` and `info_document` are filled.
struct SignInOutcome {
  accounts::SignInResult result = accounts::kSignInCancelled;
  ShelfUser user;
  std::string info_document;
};

class ShelfSignIn {
 public:
  virtual ~ShelfSignIn() = default;
  // The last signed-in user of the user files, without asking; std::nullopt
  // when there is none.
  virtual std::optional<SignInOutcome> RestoreLastUser(const SignInContext& context) = 0;
  // The sign-in dialog, modal; `initial_uid` may be empty.
  virtual SignInOutcome ShowSignInDialog(int kind, std::string_view initial_uid,
                                         const SignInContext& context) = 0;
  // Signs in through a store page's sign-in address ("http://...", on the
  // configured sign-in service) without a dialog.
  virtual SignInOutcome SignInByAddress(std::string_view address,
                                        const SignInContext& context) = 0;
  // Signs in the user a store page named: with the stored member data only
  // once the token service has accepted the stored token, else through the
  // dialog for that user.
  virtual SignInOutcome SignInNamedUser(std::string_view uid, const SignInContext& context) = 0;
  // A change of user: the sign-in dialog with kind 0 and no user ID. The new
  // user when someone other than `current_uid` (compared byte for byte)
  // signed in; std::nullopt when nothing changes.
  virtual std::optional<SignInOutcome> ChangeUser(std::string_view current_uid,
                                                  const SignInContext& context) = 0;

  // The token refresh for `user`, who signed in locally, on a thread of its
  // own; one still running for an earlier user is stopped first. The thread
  // asks `movie_ready` while it waits for the movie, hands a successful
  // refresh's new state (result 1, `user.uid` kept) to `refreshed`, and
  // always calls `done` last.
  virtual void StartTokenRefresh(const ShelfUser& user, const SignInContext& context,
                                 std::function<bool()> movie_ready,
                                 std::function<void(const SignInOutcome&)> refreshed,
                                 std::function<void()> done) = 0;
  // The usage report, sent once on a thread of its own after its delay.
  virtual void StartUsageReport(std::string_view uid, std::string_view version) = 0;
  // Stops the refresh and the report and waits for their threads; no
  // callback runs after it returns. Safe to call more than once.
  virtual void StopBackgroundJobs() = 0;
  // Records `user` in the last-user file, so that a program started later
  // (the reader, the shelf with a start option) goes on as that user.
  virtual void SaveLastUser(const ShelfUser& user) = 0;
};

class BookImportDialog {
 public:
  virtual ~BookImportDialog() = default;
  // Imports `paths` (files and folders) for `uid`, modally.
  virtual void Run(std::string_view uid, const std::vector<std::string>& paths) = 0;
  // While set, the progress and the failures of each import are also written
  // to `report` (a later start's terminal); null ends it.
  virtual void set_report(std::ostream* report) { (void)report; }
};

class LegacyLibraryScan {
 public:
  virtual ~LegacyLibraryScan() = default;
  // The XML list of an earlier program's books, or std::nullopt when no data
  // of an earlier program is found.
  virtual std::optional<std::string> Scan() = 0;
};

class DownloadRequester {
 public:
  virtual ~DownloadRequester() = default;
  // Asks the store at `address` for the books to download for `uid`; returns
  // at once, the request runs on its own thread.
  virtual void RequestDownload(std::string address, std::string uid) = 0;
};

// What the shelf window reads from and asks of the running shelf; ShelfApp
// is one. Every call comes from the main thread.
class ShelfWindowHost {
 public:
  virtual ~ShelfWindowHost() = default;
  virtual int port() const = 0;
  // Ends with the separator.
  virtual const std::string& install_directory() const = 0;
  // The information document for the page.
  virtual const std::string& startup_info_document() const = 0;
  virtual const std::string& legacy_book_list() const = 0;
  virtual const ShelfUser& user() const = 0;
  virtual const std::string& store_web_address() const = 0;
  virtual int sign_in_state() const = 0;
  virtual bool old_version_found() const = 0;
  virtual bool first_run() const = 0;
  virtual bool updater_busy() const = 0;
  virtual bool read_only_mode() const = 0;
  virtual bool quiet_start() const = 0;
  virtual bool run_updater_on_exit() const = 0;
  virtual void set_run_updater_on_exit(bool run) = 0;
  virtual void StartTokenRefresh() = 0;
  virtual void StartUsageReport() = 0;
  virtual void ChangeUser() = 0;
  virtual void SaveLastUser() = 0;
};

// The program's main window: ShelfWindow (the shelf page in a browser window),
// ConsoleShelfWindow (a terminal), or a test's.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Shows the shelf and runs it modally until it is closed or the program
  // is told to quit.
  virtual void Run(ShelfApp& app) = 0;
  // Shows the window normally and in front of the others.
  virtual void BringToFront() = 0;
  // Asks the window to close, as its close button would.
  virtual void RequestClose() = 0;
  // A message for the window posted to the main thread (2025 to 2028, 3027).
  virtual void OnThreadMessage(const platform::ThreadMessage& message) = 0;
  // Whether the shelf's movie has reported that it is ready. Thread-safe:
  // the token refresh asks it from its own thread.
  virtual bool MovieReady() const = 0;
};

class UpdaterRunner {
 public:
  virtual ~UpdaterRunner() = default;
  // Starts the updater's check for newer program files of
  // `install_directory`; the shelf does not wait for it.
  virtual bool RunCheck(const std::string& install_directory) = 0;
  // Starts the updater's installation of the staged files from
  // `install_directory`, which closes the programs and restarts the shelf.
  virtual bool RunUpdateNow(const std::string& install_directory) = 0;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_SHELF_SERVICES_H_
