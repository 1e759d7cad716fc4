// SPDX-License-Identifier: MIT
// The shelf program's application object: the single-instance rule, the whole
// start-up (folders and profile, the updater's self-replacement, the command
// server and its self-test, signing in, command-line imports), the run of the
// shelf window, later starts' command lines, and the shutdown.
//
// Everything runs on the main thread, the one whose queue `loop` reads. The
// dependencies must outlive the object.
#ifndef VELLUM_SHELF_SHELF_APP_H_
#define VELLUM_SHELF_SHELF_APP_H_

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdserver/embedded_resource.h"
#include "cmdserver/local_command_server.h"
#include "platform/message_loop.h"
#include "platform/prompt.h"
#include "shelf/command_line.h"
#include "shelf/shelf_services.h"
#include "shelf/shelf_state.h"
#include "shelf/single_instance_guard.h"

namespace shelf {

class HandOverReplyReader;

struct ShelfDependencies {
  platform::MessageLoop* loop = nullptr;  // required
  platform::Prompter* prompter = nullptr;  // required
  MainWindow* window = nullptr;           // required
  // Opens a web page in the desktop's browser.
  std::function<bool(std::string_view)> open_address;
  // Optional services; without one, its step does nothing (see shelf_app.cc).
  ShelfSignIn* sign_in = nullptr;
  // The program's command table (the sign-in page's commands among them),
  // handed to the command server before it starts.
  cmdserver::CommandHandler* commands = nullptr;
  BookImportDialog* import_dialog = nullptr;
  LegacyLibraryScan* legacy_scan = nullptr;
  DownloadRequester* downloads = nullptr;
  UpdaterRunner* updater = nullptr;
  // The program's built-in resources, handed to the command server.
  std::span<const cmdserver::EmbeddedResource> resources;
  // What the command table keeps, started with the command server and
  // stopped after it; may be null.
  ShelfState* state = nullptr;
  // The per-run secret every request to the command server must carry
  // (cmdserver/access_key.h); null: none. The self-test carries it too.
  const cmdserver::AccessKey* access_key = nullptr;
};

class ShelfApp : public ShelfWindowHost {
 public:
  inline static constexpr char kStartupDocumentDeclaration[] =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

  // Registers the single instance: the first start records itself in the
  // shelf's instance block, a later one hands its command line over.
  // `program_path` and `arguments` are the process's own.
  ShelfApp(std::string program_path, std::vector<std::string> arguments,
           ShelfDependencies dependencies);
  // Releases the instance block, then runs a staged update if one was offered.
  ~ShelfApp() override;
  ShelfApp(const ShelfApp&) = delete;
  ShelfApp& operator=(const ShelfApp&) = delete;

  // The whole start-up, then the shelf window until it closes. Returns the
  // process's exit code: 0 when it ended as asked (a later start, "exit", a
  // closed window, a cancelled sign-in), 1 when it could not run.
  int InitInstance();
  // Acts on the command line a later start left in the instance block.
  void SecondInstanceCommand(const std::string& command_line);
  // Stops the sign-in's background jobs, then the command server and the
  // state of its commands.
  void ExitInstance();

  // What the shelf window calls, on the main thread. When the window has
  // started: the token refresh (once per run, only after a local sign-in and
  // not in read-only mode) and the usage report (once per run).
  void StartTokenRefresh() override;
  void StartUsageReport() override;
  // The change of user the movie or the reader asks for: the sign-in dialog;
  // another user who signs in replaces the user, the information document,
  // the token in the instance block and the last-user file.
  void ChangeUser() override;
  // The window closes through its own exit command: records the user in the
  // last-user file (not in read-only mode, not while nobody is signed in).
  void SaveLastUser() override;

  // What the shelf window reads.
  bool first_instance() const { return guard_ && guard_->first_instance(); }
  int port() const override { return server_ ? server_->port() : -1; }
  const std::string& install_directory() const override { return install_directory_; }
  const std::string& startup_info_document() const override { return startup_info_document_; }
  const std::string& legacy_book_list() const override { return legacy_book_list_; }
  const ShelfUser& user() const override { return user_; }
  const std::string& store_web_address() const override { return store_web_address_; }
  const std::string& version() const { return version_; }
  int sign_in_state() const override { return sign_in_state_; }
  bool old_version_found() const override { return old_version_found_; }
  bool first_run() const override { return first_run_; }
  bool updater_busy() const override { return updater_busy_; }
  bool read_only_mode() const override { return read_only_mode_; }
  bool quiet_start() const override { return quiet_start_; }
  bool run_updater_on_exit() const override { return run_updater_on_exit_; }
  void set_run_updater_on_exit(bool run) override { run_updater_on_exit_ = run; }

 private:
  // While a sign-in page is open the main thread's loop runs a nested level:
  // the messages that arrive meanwhile wait for the outer level. They are
  // posted again once the sign-in's outcome has been taken over (one
  // HoldMessages lives for each sign-in that may open the page); a later
  // start's command line is read as its message comes, since the next later
  // start replaces it in the instance block.
  class HoldMessages {
   public:
    explicit HoldMessages(ShelfApp* app) : app_(app) { ++app_->signing_in_; }
    ~HoldMessages();
    HoldMessages(const HoldMessages&) = delete;
    HoldMessages& operator=(const HoldMessages&) = delete;

   private:
    ShelfApp* app_;
  };

  void Dispatch(const platform::ThreadMessage& message);
  void ScanLegacyLibrary();
  void FirstRunCleanUp();
  void RemoveOldShortcuts();
  // Starts and checks the command server; false when the program must end.
  bool StartCommandServer();
  bool SelfTestPassed() const;
  void StopCommandServer();
  void ShowServerUnreachable();
  // False when the user cancelled the sign-in and the program must end.
  bool SignInForStart(const ShelfCommandLine& line);
  void HandleStoreAddress(const std::string& lowered_line);
  void Adopt(const SignInOutcome& outcome);
  // Refreshes the current user's token; the thread ends with message 3027.
  void RunTokenRefresh();
  // Takes over what a finished refresh left for the user still signed in.
  void TakeRefreshedState();
  SignInContext Context() const;
  void ImportCommandLineFiles(const ShelfCommandLine& line);
  void RunImportDialog(std::vector<std::string> paths);

  const std::string program_path_;
  const std::vector<std::string> arguments_;
  ShelfDependencies deps_;

  std::unique_ptr<SingleInstanceGuard> guard_;
  // A later start: reads the running shelf's report while it waits.
  HandOverReplyReader* reply_reader_ = nullptr;
  // The later start whose command line is being handled; 0 for none.
  uint32_t reply_to_ = 0;
  int signing_in_ = 0;  // HoldMessages alive
  std::vector<platform::ThreadMessage> held_;
  // The command lines of the later starts whose messages were held, oldest
  // first: their messages come back before any newer one.
  std::deque<std::string> held_command_lines_;
  std::string registration_error_;
  std::unique_ptr<cmdserver::LocalCommandServer> server_;

  std::string install_directory_;
  std::string startup_info_document_ = kStartupDocumentDeclaration;
  ShelfUser user_;
  std::string store_web_address_;
  std::vector<std::string> import_queue_;
  bool updater_busy_ = false;
  bool first_run_ = false;
  bool old_version_found_ = false;
  std::string legacy_book_list_;
  int sign_in_state_ = 0;
  std::string version_;
  bool read_only_mode_ = false;
  bool quiet_start_ = false;
  bool run_updater_on_exit_ = false;
  bool refresh_started_ = false;
  bool usage_report_started_ = false;
  // A successful refresh's outcome, from the refresh thread to the main one.
  std::mutex refreshed_mu_;
  std::optional<SignInOutcome> refreshed_;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_SHELF_APP_H_
