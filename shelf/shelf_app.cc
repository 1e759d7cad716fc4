// SPDX-License-Identifier: MIT
#include "shelf/shelf_app.h"

#include <cstdio>
#include <iostream>
#include <utility>

#include "cmdserver/first_port.h"
#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/file_routines.h"
#include "common/http_fetch.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/file_version.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "shelf/hand_over_reply.h"
#include "shelf/shelf_strings.h"
#include "shelf/store_address.h"
#include "shelf/updater_swap.h"
#include "shelf/window_message.h"

namespace shelf {
namespace {

// Runs the shelf process from registration to shutdown. The constructor registers the single
// instance and routes every message of the main loop to Dispatch. InitInstance then does one of
// two things. For a later start, it hands the command line to the running shelf and waits for its
// report. For the first start, it prepares folders and profile, starts and self-tests the command
// server, signs in, imports the command line's books and runs the window. While a sign-in may open
// its page, HoldMessages defers the loop's messages, and later starts' command lines are saved in
// order. Token refreshes pass their outcome from another thread through a mutex-guarded slot that
// Dispatch takes.
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kFirewallHelpPath[] = "/download/firewall/";
constexpr char kGuestUser[] = "velGuest";

// Messages for the shelf window that may also be posted to the main thread
// (2024 always is: it comes from the shelf's own request threads).
bool ReachesTheWindow(WindowMessage message) {
  switch (message) {
    case WindowMessage::kDownloadFailed:
    case WindowMessage::kShowShelfFrame:
    case WindowMessage::kBookOpened:
    case WindowMessage::kRunUpdater:
    case WindowMessage::kChangeUser:
    case WindowMessage::kSendInfoDocument:
    case WindowMessage::kUpdateStaged:
      return true;
    case WindowMessage::kNoticeClick:
    case WindowMessage::kLeaveTour:
    case WindowMessage::kStartTour:
      // Dispatch passes none of these three on to the window.
      return false;
  }
  // Reached only for a value outside the enumerators, which is dropped too.
  return false;
}

}  // namespace

ShelfApp::ShelfApp(std::string program_path, std::vector<std::string> arguments,
                   ShelfDependencies dependencies)
    : program_path_(std::move(program_path)),
      arguments_(std::move(arguments)),
      deps_(std::move(dependencies)) {
  // A null guard means registration failed; registration_error_ keeps why, for InitInstance to
  // print.
  guard_ = SingleInstanceGuard::Register(deps_.loop->thread_id(),
                                         ProcessCommandLine(program_path_, arguments_),
                                         &registration_error_);
  // From here on every message the main loop reads goes through Dispatch.
  deps_.loop->SetHandler([this](const platform::ThreadMessage& m) { Dispatch(m); });
}

ShelfApp::~ShelfApp() {
  // The background jobs call back into this object.
  if (deps_.sign_in) deps_.sign_in->StopBackgroundJobs();
  // Cleared first, so no message dispatched from now on calls into this object.
  deps_.loop->SetHandler(nullptr);
  // Read before the reset: once guard_ is null, first_instance() is false.
  bool first = first_instance();
  guard_.reset();
  if (first && run_updater_on_exit_ && deps_.updater)
    deps_.updater->RunUpdateNow(install_directory_);
}

void ShelfApp::Dispatch(const platform::ThreadMessage& message) {
  if (message.message == 0) return;  // only wakes the loop
  // While a later start waits for its report, the reader consumes the messages meant for it.
  if (reply_reader_ && reply_reader_->Received(message)) return;
  // A later start wakes this one with the guard's wake message; its command line lies in the
  // instance block, which the next later start overwrites.
  const bool later_start = guard_ && message.message == guard_->wake_message();
  // During a sign-in the command line is copied at once, before another start can replace it, and
  // the message is kept to be posted again.
  if (signing_in_ > 0) {
    if (later_start) held_command_lines_.push_back(guard_->block().command_line());
    held_.push_back(message);
    return;
  }
  if (later_start) {
    // wparam names the later start to answer; SecondInstanceCommand takes it with std::exchange,
    // so each report goes to one start.
    reply_to_ = static_cast<uint32_t>(message.wparam);
    std::string command_line = guard_->block().command_line();
    // A re-posted message uses the line saved when it first came. Example: starts A then B arrive
    // during sign-in; A's message takes A's saved line, and B's takes B's.
    if (!held_command_lines_.empty()) {
      command_line = std::move(held_command_lines_.front());
      held_command_lines_.pop_front();
    }
    SecondInstanceCommand(command_line);
    return;
  }
  const std::optional<WindowMessage> kind = WindowMessageOf(message);
  if (!kind) return;
  // Only the flag is set here; the update itself runs in the destructor.
  if (kind == WindowMessage::kUpdateStaged) run_updater_on_exit_ = true;
  // The refresh's outcome is taken into user_ before the window hears the message, so the window
  // sees the new token.
  if (kind == WindowMessage::kSendInfoDocument) TakeRefreshedState();
  if (ReachesTheWindow(*kind)) deps_.window->OnThreadMessage(message);
}

ShelfApp::HoldMessages::~HoldMessages() {
  // Only the outermost hold posts again. With a store-address sign-in nested in the start's, the
  // count goes 2 to 1 and nothing is posted until it reaches 0.
  if (--app_->signing_in_ > 0) return;
  for (const platform::ThreadMessage& message : app_->held_)
    platform::PostToThread(app_->deps_.loop->thread_id(), message);
  app_->held_.clear();
}

int ShelfApp::InitInstance() {
  if (!guard_) {
    fprintf(stderr, "VelShelf: %s\n", registration_error_.c_str());
    return 1;
  }
  // A later start exits 1 if the running shelf could not be signalled. Otherwise it prints the
  // running shelf's report on standard error and exits 0.
  if (!guard_->first_instance()) {
    if (!guard_->handed_over()) {
      fprintf(stderr, "VelShelf: the running shelf could not be reached\n");
      return 1;
    }
    std::cerr << "VelShelf: handed over to the running shelf." << std::endl;
    // reply_reader_ lets Dispatch hand report messages to the reader while Run pumps the loop; it
    // is cleared before the stack object ends.
    HandOverReplyReader reader(deps_.loop, guard_->block().thread_id(), std::cerr);
    reply_reader_ = &reader;
    reader.Run();
    reply_reader_ = nullptr;
    return 0;
  }

  // The scan must come before FirstRunCleanUp, which reads the old_version_found_ it sets.
  ScanLegacyLibrary();
  common::UserDataFolder();  // creates the per-user folder tree
  install_directory_ = common::InstallDirectory();
  FirstRunCleanUp();

  store_web_address_ = common::StoreWebAddress();
  updater_busy_ = InstallStagedUpdater(install_directory_);
  // Without a module version, the default FileVersion's text is used instead of failing.
  version_ = platform::ModuleVersion().value_or(platform::FileVersion{}).Text();

  ShelfCommandLine line(platform::JoinCommandLine(arguments_));
  // On a first start there is nothing to close, so "exit" ends with 0 before the server starts.
  if (line.IsExit()) return 0;

  // The server comes before sign-in because Context() carries its port.
  if (!server_ && !StartCommandServer()) return 1;
  if (!SignInForStart(line)) {
    // A closed or cancelled sign-in ends the shelf: say so where it was started.
    fprintf(stderr, "VelShelf: nobody signed in, so the shelf ends.\n");
    return 0;
  }
  ImportCommandLineFiles(line);
  // A quit that arrived during sign-in or import ends the program before the window opens.
  if (deps_.loop->quit_received()) return 0;
  deps_.window->Run(*this);
  return 0;
}

void ShelfApp::ScanLegacyLibrary() {
  if (!deps_.legacy_scan) return;
  std::optional<std::string> list = deps_.legacy_scan->Scan();
  // Any scan result, even an empty list, counts as an old version found.
  old_version_found_ = list.has_value();
  if (!list) return;
  // The list is prefixed with the XML declaration, then stripped of CR-LF pairs and of runs of
  // three spaces.
  std::string text = std::string(kStartupDocumentDeclaration) + *list;
  legacy_book_list_ = ReplaceAll(ReplaceAll(std::move(text), "\r\n", ""), "   ", "");
}

void ShelfApp::FirstRunCleanUp() {
  common::UserProfile profile = common::ShelfProfile();
  // bFirst defaults to 1, so a profile without the key counts as a first run; writing 0 limits the
  // clean-up to one run.
  first_run_ = profile.GetInt("COMMON", "bFirst", 1) != 0;
  if (first_run_) {
    // Removes two start-at-logon entries from the machine-wide Run key.
    for (const char* value : {"VelCarrier", "VelTray"})
      platform::DeleteRegistryValue(platform::RegistryHive::kLocalMachine, kRunKey, value);
    profile.WriteInt("COMMON", "bFirst", 0);
  }
  // The prompt and the removal of shortcuts need both a first run and an old version.
  if (old_version_found_ && first_run_) {
    deps_.prompter->Show({ShelfString(kAppDisplayName), ShelfString(kOldVersionFound),
                          platform::PromptButtons::kOk, platform::PromptAnswer::kOk});
    RemoveOldShortcuts();
  }
}

void ShelfApp::RemoveOldShortcuts() {
  using platform::ShellFolderId;
  auto desktop = platform::ShellFolder(ShellFolderId::kCommonDesktop);
  auto programs = platform::ShellFolder(ShellFolderId::kCommonPrograms);
  for (const char* link : {"Vellum.lnk", "旧版·维伦书.lnk"}) {
    // Without a desktop folder the loop ends at once; each link is removed only when it is a plain
    // file.
    if (!desktop) break;
    std::string path = common::JoinPath(*desktop, link);
    if (common::GetPathKind(path) == platform::PathKind::kFile) platform::RemoveFile(path);
  }
  for (const char* folder : {"Vellum", "旧版维伦书"}) {
    if (!programs) break;
    std::string path = common::JoinPath(*programs, folder);
    if (common::GetPathKind(path) == platform::PathKind::kFolder) common::DeleteTree(path, true);
  }
}

bool ShelfApp::StartCommandServer() {
  cmdserver::LocalCommandServer::Options options;
  options.commands = deps_.commands;
  options.resources = deps_.resources;
  options.ports = cmdserver::AutoChangePortPolicy(cmdserver::FirstServerPort());
  options.rules.access_key = deps_.access_key;
  server_ = std::make_unique<cmdserver::LocalCommandServer>(std::move(options));

  std::string book_folder = common::BookFolder();
  // The book folder exists before both the state and the server are given it.
  common::CreateFolderTree(book_folder);
  // The state starts before the server, mirroring StopCommandServer's order.
  if (deps_.state) deps_.state->Start(book_folder);
  if (!server_->Start(book_folder)) {
    ShowServerUnreachable();
    return false;
  }
  // A negative port ends the program without the prompt.
  if (server_->port() < 0) return false;
  // Posts do=onTest to the server's own address, with the access key when set, and accepts "ok" in
  // any case, e.g. "OK".
  if (!SelfTestPassed()) {
    ShowServerUnreachable();
    return false;
  }
  return true;
}

bool ShelfApp::SelfTestPassed() const {
  std::string address = "http://127.0.0.1:" + std::to_string(server_->port());
  std::string body = "do=onTest";
  if (deps_.access_key) body += "&vkey=" + deps_.access_key->secret();
  return LowerAscii(common::HttpFetchText(address, body)) == "ok";
}

void ShelfApp::ShowServerUnreachable() {
  // Unattended, the answer is No: nothing opens a browser on its own.
  platform::PromptAnswer answer =
      deps_.prompter->Show({ShelfString(kAppDisplayName), ShelfString(kServerUnreachable),
                            platform::PromptButtons::kYesNo, platform::PromptAnswer::kNo});
  // Only a Yes, with an opener set, opens the firewall help page under the store's web address.
  if (answer == platform::PromptAnswer::kYes && deps_.open_address)
    deps_.open_address(store_web_address_ + kFirewallHelpPath);
}

SignInContext ShelfApp::Context() const {
  return SignInContext{port(), version_, old_version_found_};
}

void ShelfApp::Adopt(const SignInOutcome& outcome) {
  user_ = outcome.user;
  startup_info_document_ = outcome.info_document;
  // Other results leave the block's token as it was.
  if (outcome.result == accounts::kSignedInAtServer) guard_->block().set_token(user_.token);
}

bool ShelfApp::SignInForStart(const ShelfCommandLine& line) {
  // Held for the whole start sign-in, so later starts wait until the user is known.
  HoldMessages hold(this);
  // A store address starts quietly and never ends the program, whoever signs in.
  if (line.HasStoreAddress()) {
    HandleStoreAddress(line.lowered());
    quiet_start_ = true;
    return true;
  }
  if (line.IsAutorun()) quiet_start_ = true;
  if (line.IsOnlyRead()) read_only_mode_ = true;
  // Without a sign-in service the shelf runs with nobody signed in.
  ShelfSignIn* sign_in = deps_.sign_in;
  if (!sign_in) return true;

  std::optional<SignInOutcome> restored;
  // Only the reader, /autorun and /onlyread try the last user; a plain start goes straight to the
  // dialog.
  if (line.FromReader() || line.IsAutorun() || line.IsOnlyRead())
    restored = sign_in->RestoreLastUser(Context());
  if (line.FromReader() && restored) {
    Adopt(*restored);
    // State 2 is what StartTokenRefresh needs, so the window's start begins a refresh.
    sign_in_state_ = 2;
    user_.password.clear();
    return true;
  }
  // Example: /onlyread with a restored user without uid becomes velGuest at state 0, so later
  // starts' commands other than exit are refused.
  if (line.IsOnlyRead() && restored) {
    Adopt(*restored);  // the sign-in state stays 0
    if (user_.uid.empty()) user_.uid = kGuestUser;
    return true;
  }
  if (line.IsAutorun() && restored) {
    Adopt(*restored);
    sign_in_state_ = 2;
    return true;
  }
  SignInOutcome outcome = sign_in->ShowSignInDialog(1, "", Context());
  // A closed or cancelled dialog returns false; InitInstance then ends with 0.
  if (!accounts::SignedIn(outcome.result)) return false;
  Adopt(outcome);
  // Autorun forces state 2 whatever the dialog gave; otherwise the outcome's number is kept.
  sign_in_state_ = line.IsAutorun() ? 2 : accounts::Number(outcome.result);
  // Reading alone needs no account.
  if (line.IsOnlyRead() && user_.uid.empty()) user_.uid = kGuestUser;
  return true;
}

void ShelfApp::HandleStoreAddress(const std::string& lowered_line) {
  StoreAddressRequest request = ParseStoreAddressLine(lowered_line);
  if (request.sign_in_address) {
    // Only the configured sign-in service may sign anybody in.
    if (!deps_.sign_in || !IsOnHostOf(*request.sign_in_address, common::StoreLoginAddress()))
      return;
    SignInOutcome outcome = deps_.sign_in->SignInByAddress(*request.sign_in_address, Context());
    // Only a server sign-in is adopted, at state 1.
    if (outcome.result != accounts::kSignedInAtServer) return;
    Adopt(outcome);
    sign_in_state_ = 1;
    return;
  }
  std::string web = common::StoreWebAddress();
  std::string login = common::StoreLoginAddress();
  for (const std::string& address : request.download_addresses) {
    // Addresses on neither the store's web nor its login host are skipped silently.
    if (!deps_.downloads || (!IsOnHostOf(address, web) && !IsOnHostOf(address, login))) continue;
    deps_.downloads->RequestDownload(address, request.uid);
  }
  // Once signed in, the downloads are only requested and no sign-in is offered.
  if (sign_in_state_ >= 1 || !deps_.sign_in) return;
  // During start this hold nests inside SignInForStart's, so messages wait for the outer one.
  HoldMessages hold(this);
  SignInOutcome outcome = deps_.sign_in->SignInNamedUser(request.uid, Context());
  // Leaving through the store page (9) or giving up (-1) signs nobody in.
  if (!accounts::SignedIn(outcome.result)) return;
  sign_in_state_ = accounts::Number(outcome.result);
  Adopt(outcome);
}

void ShelfApp::ImportCommandLineFiles(const ShelfCommandLine& line) {
  // Nothing is imported for the reader, for quiet starts (store address, /autorun) or for an empty
  // line.
  if (line.empty() || line.FromReader() || quiet_start_) return;
  // A line naming one existing path, spaces included, is imported whole; only otherwise is it
  // split.
  if (common::GetPathKind(line.text()) != platform::PathKind::kMissing) {
    RunImportDialog({line.text()});
    return;
  }
  std::vector<std::string> pieces = SplitPaths(line.text());
  // A single piece that does not exist imports nothing.
  if (pieces.size() < 2) return;
  for (const std::string& piece : pieces) {
    std::string path = TrimWhiteSpace(piece);
    if (!path.empty()) import_queue_.push_back(std::move(path));
  }
  if (!import_queue_.empty()) RunImportDialog(std::move(import_queue_));
}

void ShelfApp::RunImportDialog(std::vector<std::string> paths) {
  // The queue is handed over whole, so a later start never re-imports it.
  import_queue_.clear();
  if (deps_.import_dialog) deps_.import_dialog->Run(user_.uid, paths);
}

void ShelfApp::SecondInstanceCommand(const std::string& command_line) {
  // A later start's line still begins with its program path, which is dropped before parsing.
  ShelfCommandLine line(DropProgramPath(TrimWhiteSpace(command_line)));
  // The later start's terminal hears what came of its command line.
  HandOverReply reply(std::exchange(reply_to_, 0));
  // Closing needs nobody signed in; everything else waits for a user.
  if (sign_in_state_ <= 0 && !line.IsExit()) {
    reply.Line("VelShelf: nobody is signed in to the running shelf yet, so it did nothing.");
    return;
  }

  // Only several pieces are queued; with one, the queue stays empty and the folder test below
  // decides.
  std::vector<std::string> pieces = SplitPaths(line.text());
  if (pieces.size() > 1) {
    for (const std::string& piece : pieces) {
      std::string path = TrimWhiteSpace(piece);
      if (!path.empty()) import_queue_.push_back(std::move(path));
    }
  }
  std::vector<std::string> imports;
  if (line.empty()) {
    deps_.window->BringToFront();
    reply.Line("VelShelf: the running shelf was brought to the front.");
  } else if (line.IsExit()) {
    deps_.window->RequestClose();
    reply.Line("VelShelf: the running shelf is closing.");
  } else if (line.BeginsWithStoreAddress()) {
    HandleStoreAddress(line.lowered());
    reply.Line("VelShelf: the running shelf asked the store; the download list shows the books.");
  } else if (import_queue_.empty()) {
    // One argument is imported only when it is a folder; a single file is refused.
    if (common::GetPathKind(line.text()) == platform::PathKind::kFolder) {
      imports = {line.text()};
    } else {
      reply.Line("VelShelf: a later start imports a folder or several paths; nothing was "
                 "imported.");
    }
  } else {
    imports = std::move(import_queue_);
  }
  // Cleared on every branch, so pieces queued for a front, exit or store line do not carry over to
  // the next start.
  import_queue_.clear();
  if (imports.empty()) return;
  // The dialog reports into this start's reply only during this import.
  if (deps_.import_dialog) deps_.import_dialog->set_report(reply.stream());
  RunImportDialog(std::move(imports));
  if (deps_.import_dialog) deps_.import_dialog->set_report(nullptr);
  reply.Line("VelShelf: the running shelf has finished the import.");
}

void ShelfApp::StartTokenRefresh() {
  if (refresh_started_ || read_only_mode_ || sign_in_state_ != 2) return;
  refresh_started_ = true;
  RunTokenRefresh();
}

void ShelfApp::RunTokenRefresh() {
  if (!deps_.sign_in) return;
  MainWindow* window = deps_.window;
  uint32_t main_thread = deps_.loop->thread_id();
  // The refresh calls back three times: whether the window's movie is ready, with the outcome, and
  // to post kSendInfoDocument, on which Dispatch takes the outcome on the main thread.
  deps_.sign_in->StartTokenRefresh(
      user_, Context(), [window] { return window->MovieReady(); },
      [this](const SignInOutcome& outcome) {
        std::lock_guard<std::mutex> lock(refreshed_mu_);
        // Runs on the refresh thread; the mutex orders it with TakeRefreshedState.
        refreshed_ = outcome;
      },
      [main_thread] {
        platform::PostToThread(main_thread, ToThreadMessage(WindowMessage::kSendInfoDocument));
      });
}

void ShelfApp::TakeRefreshedState() {
  std::optional<SignInOutcome> refreshed;
  {
    std::lock_guard<std::mutex> lock(refreshed_mu_);
    // The swap empties the slot, so each outcome is taken once.
    refreshed.swap(refreshed_);
  }
  // A refresh that ends after a change of user belongs to the earlier user.
  if (!refreshed || refreshed->user.uid != user_.uid) return;
  // A taken refresh turns state 2 into 1 and puts the new token in the instance block.
  sign_in_state_ = 1;
  user_.token = refreshed->user.token;
  user_.total_points = refreshed->user.total_points;
  user_.remain_credits = refreshed->user.remain_credits;
  startup_info_document_ = refreshed->info_document;
  guard_->block().set_token(user_.token);
}

void ShelfApp::StartUsageReport() {
  if (usage_report_started_ || !deps_.sign_in) return;
  usage_report_started_ = true;
  deps_.sign_in->StartUsageReport(user_.uid, version_);
}

void ShelfApp::ChangeUser() {
  if (!deps_.sign_in) return;
  HoldMessages hold(this);
  std::optional<SignInOutcome> changed = deps_.sign_in->ChangeUser(user_.uid, Context());
  // No change keeps the user, the token and the last-user file as they were.
  if (!changed) return;
  user_ = changed->user;
  startup_info_document_ = changed->info_document;
  sign_in_state_ = accounts::Number(changed->result);
  // The reader takes the shelf's token from the block: the earlier user's
  // must not outlive the change. A local sign-in's token comes with its
  // refresh.
  guard_->block().set_token(sign_in_state_ == 1 ? user_.token : "");
  deps_.sign_in->SaveLastUser(user_);
  // RunTokenRefresh is called directly, past StartTokenRefresh's once-per-run flag; other states
  // have the window reload at once.
  if (sign_in_state_ == 2)
    RunTokenRefresh();
  else
    platform::PostToThread(deps_.loop->thread_id(),
                           ToThreadMessage(WindowMessage::kSendInfoDocument));
}

void ShelfApp::SaveLastUser() {
  if (read_only_mode_ || user_.uid.empty() || !deps_.sign_in) return;
  deps_.sign_in->SaveLastUser(user_);
}

void ShelfApp::ExitInstance() {
  if (deps_.sign_in) deps_.sign_in->StopBackgroundJobs();
  StopCommandServer();
}

void ShelfApp::StopCommandServer() {
  // The commands use the state: no request may still be answered when it
  // stops, so the server goes first. The download list then ends its
  // transfers and saves itself.
  if (server_) server_->Stop();
  if (deps_.state) deps_.state->Stop();
  // Reset last, so port() reads -1 once stopped.
  server_.reset();
}

}  // namespace shelf
