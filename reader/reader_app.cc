// SPDX-License-Identifier: MIT
#include "reader/reader_app.h"

#include "accounts/last_user_file.h"
#include "accounts/member_record.h"
#include "accounts/sign_in_result.h"
#include "accounts/token_service.h"
#include "bookfile/ascii_text.h"
#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/http_fetch.h"
#include "common/instance_blocks.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/file_version.h"
#include "platform/thread_message.h"
#include "platform/user_language.h"
#include "reader/book_language.h"
#include "reader/file_type_registration.h"
#include "reader/reader_command_line.h"
#include "reader/reader_ports.h"
#include "reader/reader_strings.h"

namespace reader {
namespace {

// These paths are appended to the store's web address: the download page for users without the
// shelf, and the firewall help page.
constexpr char kSoftwareDownloadPath[] = "/softdown.aspx";
constexpr char kFirewallHelpPath[] = "/download/firewall/";
// After this many failed sign-ins the reader gives up.
constexpr int kMaxSignInMessages = 4;

// The user settings section that holds the first-run flag.
common::UserProfile ReaderProfile() {
  return common::UserProfile("Vellum Reader Application", "Vellum Reader");
}

// A module with no version information prints as 0.0.0.0. The localized format takes the four
// numbers in order, and text longer than 127 characters is cut off.
std::string VersionText(platform::UserLanguage language) {
  platform::FileVersion version = platform::ModuleVersion().value_or(platform::FileVersion{});
  std::string format = ReaderString(kVersionFormat, language);
  char text[128];
  snprintf(text, sizeof(text), format.c_str(), version.major, version.minor, version.build,
           version.revision);
  return text;
}

}  // namespace

// When the block could not be made, the app runs without it, and the steps below that use the
// block check for it first.
ReaderApp::ReaderApp(std::string program_path, std::vector<std::string> arguments,
                     ReaderDependencies dependencies)
    : program_path_(std::move(program_path)),
      arguments_(std::move(arguments)),
      deps_(std::move(dependencies)) {
  block_ = platform::SingleInstanceBlock::CreateOrOpen(common::kReaderBlockName);
  if (!block_) return;
  // This process created the block, so it records an empty command line and its own main thread.
  if (block_->created()) {
    block_->set_command_line("");
    block_->set_thread_id(deps_.main_thread_id);
    return;
  }
  // Another reader already holds the block. This process waits until the owner's thread is known,
  // hands it this command line and posts it the registered message. After that, its own thread id
  // replaces the owner's in the block.
  uint32_t owner = common::WaitForOwnerThread(*block_);
  block_->set_command_line(JoinArguments(arguments_));
  platform::PostToThread(owner, {platform::RegisterMessageName(common::kReaderBlockName), 0, 0});
  block_->set_thread_id(deps_.main_thread_id);
}

ReaderApp::~ReaderApp() {
  // The server stops and the books close before the block goes.
  service_.reset();
}

// `message` is taken as a string id from the reader's string table. The dialog title is always the
// app's display name.
platform::PromptAnswer ReaderApp::Show(int message, platform::PromptButtons buttons,
                                       platform::PromptAnswer default_answer) {
  return deps_.prompter->Show({ReaderString(kAppDisplayName),
                               ReaderString(static_cast<ReaderStringId>(message)), buttons,
                               default_answer});
}

int ReaderApp::Run() {
  install_directory_ = common::InstallDirectory();
  common::UserProfile profile = ReaderProfile();
  // A missing setting reads as 1. Writing 0 at once means only the first run sees `first_run_`
  // true.
  first_run_ = profile.GetInt("COMMON", "bFirst", 1) != 0;
  if (first_run_) profile.WriteInt("COMMON", "bFirst", 0);

  ReaderCommandLine line = ParseReaderCommandLine(JoinArguments(arguments_));
  // The exit form returns before anything is registered or started.
  if (line.form == ReaderCommandLine::Form::kExit) return 0;

  // Without a program path the registrations cannot be written. The warning is shown, but the run
  // still goes on.
  if (program_path_.empty()) {
    Show(kBadInstallation, platform::PromptButtons::kOk, platform::PromptAnswer::kOk);
  } else {
    RegisterReaderFileTypes(program_path_);
  }

  ReaderService::Options options;
  options.install_directory = install_directory_;
  options.resources = deps_.resources;
  options.access_key = deps_.access_key;
  options.page_language =
      platform::CurrentUserLanguage() == platform::UserLanguage::kChinese ? "zh-CN" : "en";
  service_ = std::make_unique<ReaderService>(std::move(options));

  // A call from the shelf takes the user from the command line and the shelf's block, with no
  // sign-in. No book, or an empty book address, ends the run with 0.
  switch (line.form) {
    case ReaderCommandLine::Form::kFromShelf: {
      from_shelf_ = true;
      user_.uid = common::AnsiToUtf8(line.uid);  // the shelf passes the system code page
      // If the shelf's block cannot be opened, the user keeps an empty token.
      auto shelf = platform::SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true);
      if (shelf) user_.token = shelf->token();
      if (!StartCommandServer()) return 1;
      break;
    }
    case ReaderCommandLine::Form::kNoBook:
      StartShelfOrOffer();
      return 0;
    default:
      if (line.book_address.empty()) return 0;
      // The sign-in page is served by the command server, so it starts first.
      if (!StartCommandServer()) return 1;
      if (!ChooseUser(line.token)) return 0;
      break;
  }

  // A failed open with message id 0 exits with 1 and shows nothing.
  BookInformation book = OpenBook(line.book_address);
  if (!book.ok) {
    if (book.message_id != 0) {
      Show(book.message_id, platform::PromptButtons::kOk, platform::PromptAnswer::kOk);
    }
    return 1;
  }
  std::string address = service_->server_address();
  // The server address is checked after the book opens, since the window needs it for every page
  // it shows.
  if (address.empty()) {
    Show(kBadInstallation, platform::PromptButtons::kOk, platform::PromptAnswer::kOk);
    return 1;
  }
  deps_.window->Run(Pages(), book);
  return 0;
}

// Read fresh on each call, so it reflects whether the server has started.
ReaderPages ReaderApp::Pages() { return {service_->server_address(), service_->channels()}; }

// The shelf program is looked for directly in the install directory. If the file is missing, or
// starting it fails, the user is offered the download page instead.
void ReaderApp::StartShelfOrOffer() {
  std::string shelf = install_directory_ + kShelfProgramName;
  if (platform::GetPathKind(shelf) == platform::PathKind::kFile && deps_.start_program &&
      deps_.start_program({shelf})) {
    return;
  }
  // Unattended, the answer is No: nothing opens a browser on its own.
  if (Show(kOnlineEditionOnly, platform::PromptButtons::kYesNo, platform::PromptAnswer::kNo) ==
          platform::PromptAnswer::kYes &&
      deps_.open_address) {
    std::string page = common::StoreWebAddress() + kSoftwareDownloadPath;
    deps_.open_address(page);
  }
}

// The order is: a token from the command line, then the last user saved on this machine, and only
// then an interactive sign-in. Only the token path marks the user as signed in and passes the
// token on to the block.
bool ReaderApp::ChooseUser(const std::string& token) {
  if (!token.empty()) {
    accounts::TokenAnswer answer = accounts::FetchTokenWithToken(
        "token", token, accounts::MemberRecord::New(deps_.clock->Now()));
    if (answer.result == accounts::kResultSignedIn) {
      signed_in_ = true;
      user_.token = answer.record.token;
      user_.uid = answer.record.uid;
      user_.password = answer.record.password;
      if (block_) block_->set_token(user_.token);
      return true;
    }
  }
  std::optional<accounts::LastUser> last = accounts::ReadLastUserForReader(deps_.clock->Now());
  // A saved user with neither a password nor a token cannot be used, so the sign-in page follows.
  if (last && (!last->password.empty() || !last->token.empty())) {
    user_.uid = last->uid;
    user_.password = last->password;
    user_.token = last->token;
    return true;
  }
  return SignInLoop();
}

// A result of 0, whether the page was closed or no sign-in is available, ends the loop at once.
bool ReaderApp::SignInLoop() {
  for (int messages = 0;;) {
    ReaderUser user;
    int result = deps_.sign_in ? deps_.sign_in->SignIn(service_->port(), service_->channels(), &user) : 0;
    if (result == 0) return false;
    // 9 (the store page asked to leave) is positive but signs nobody in.
    if (accounts::SignedIn(static_cast<accounts::SignInResult>(result))) {
      accounts::WriteLastUser(user.uid, user.token, deps_.clock->Now());
      user_ = std::move(user);
    }
    // A positive result that signs nobody in leaves `user_` as it was, so it counts as a failure
    // here.
    if (!user_.uid.empty()) return true;
    ++messages;
    platform::PromptAnswer answer =
        Show(kSignInFailed, platform::PromptButtons::kYesNo, platform::PromptAnswer::kNo);
    // At most four failure prompts are shown. After the fourth the loop ends even when the answer
    // is Yes.
    if (answer != platform::PromptAnswer::kYes || messages >= kMaxSignInMessages) return false;
  }
}

bool ReaderApp::StartCommandServer() {
  // The server is started on the book folder at the reader's first port.
  bool started = service_->StartServer(common::BookFolder(), ReaderFirstPort());
  if (started) {
    // The server is checked by a request to itself. Only an "ok" answer, in any case, counts as
    // reachable, and anything else leads to the firewall prompt.
    std::string body = "do=onTest";
    if (deps_.access_key) {
      // Several readers may run: the file holds the latest one's secret.
      deps_.access_key->WriteKeyFile(cmdserver::AccessKeyFilePath(kReaderKeyName));
      body += "&vkey=" + deps_.access_key->secret();
    }
    std::string answer = common::HttpFetchText(service_->server_address(), body);
    if (bookfile::EqualsIgnoreCase(answer, "ok")) return true;
  }
  // Unattended, the answer is No: nothing opens a browser on its own.
  if (Show(kFirewallBlocked, platform::PromptButtons::kYesNo, platform::PromptAnswer::kNo) ==
          platform::PromptAnswer::kYes &&
      deps_.open_address) {
    deps_.open_address(common::StoreWebAddress() + kFirewallHelpPath);
  }
  return false;
}

// The open runs on the window's worker thread while the waiting page shows. `answer` is written
// there and read here only after RunWaiting has joined that thread.
BookInformation ReaderApp::OpenBook(const std::string& address) {
  std::string answer;
  deps_.window->RunWaiting(Pages(), [this, &answer, &address] {
    answer = service_->OpenAnswer(address, user_.uid, false);
  });

  ReaderContext context;
  context.ui_language = platform::CurrentUserLanguage();
  // The book's title language comes from the user's locale. For example, "zh_TW.UTF-8" gives "tw".
  context.language_code = BookLanguageCode(platform::UserLocaleName());
  context.version_text = VersionText(context.ui_language);
  context.uid = user_.uid;
  context.first_run = first_run_;
  return InterpretOpenAnswer(answer, context);
}

}  // namespace reader
