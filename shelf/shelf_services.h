// SPDX-License-Identifier: MIT
// What the shelf's start-up needs from the subsystems around it, each through
// a narrow interface: signing in, the import dialog, the scan for an earlier
// program's library, downloads asked for on the command line, the shelf
// window and the updater's run at exit. The program wires the implementations;
// every call comes from the main thread, and a call that shows something runs
// a nested level of the main thread's message loop while it waits.
#ifndef VELLUM_SHELF_SHELF_SERVICES_H_
#define VELLUM_SHELF_SHELF_SERVICES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/thread_message.h"

namespace shelf {

class ShelfApp;

// The signed-in user as the shelf keeps it for its run.
struct ShelfUser {
  std::string uid;       // system code page
  std::string password;
  std::string token;
  std::string points;    // account figures as texts
  std::string balance;
};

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
  int result = 0;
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
};

class BookImportDialog {
 public:
  virtual ~BookImportDialog() = default;
  // Imports `paths` (files and folders) for `uid`, modally.
  virtual void Run(std::string_view uid, const std::vector<std::string>& paths) = 0;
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

class ShelfWindow {
 public:
  virtual ~ShelfWindow() = default;
  // Shows the shelf and runs it modally until it is closed or the program
  // is told to quit.
  virtual void Run(ShelfApp& app) = 0;
  // Shows the window normally and in front of the others.
  virtual void BringToFront() = 0;
  // Asks the window to close, as its close button would.
  virtual void RequestClose() = 0;
  // A message for the window posted to the main thread (2025 to 2028, 3027).
  virtual void OnThreadMessage(const platform::ThreadMessage& message) = 0;
};

class UpdaterRunner {
 public:
  virtual ~UpdaterRunner() = default;
  // Starts the updater's installation of the staged files from
  // `install_directory`, which closes the programs and restarts the shelf.
  virtual bool RunUpdateNow(const std::string& install_directory) = 0;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_SHELF_SERVICES_H_
