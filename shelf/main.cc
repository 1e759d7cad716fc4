// SPDX-License-Identifier: MIT
// VelShelf: the bookshelf program.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bookfile/book_folders.h"
#include "bookfile/book_location.h"
#include "cmdserver/access_key.h"
#include "cmdserver/channel_service.h"
#include "common/app_paths.h"
#include "downloads/shelf_download_list.h"
#include "library/library.h"
#include "library/library_database.h"
#include "library/text_index_builder.h"
#include "platform/file_system.h"
#include "platform/file_version.h"
#include "platform/message_loop.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/signals.h"
#include "platform/user_language.h"
#include "shelf/command_line.h"
#include "shelf/download_failure_notices.h"
#include "shelf/legacy_book_scan.h"
#include "shelf/page_sign_in.h"
#include "shelf/program_options.h"
#include "shelf/shelf_app.h"
#include "shelf/shelf_command_handler.h"
#include "shelf/shelf_window.h"
#include "shelf/system_updater_runner.h"
#include "shelf/terminal_import_dialog.h"
#include "ui/window/browser_window_surface.h"

namespace shelf {
// The shelf's start page and default images, compiled in (see CMakeLists.txt).
std::span<const cmdserver::EmbeddedResource> ShelfResources();
}  // namespace shelf

namespace {

// A path given relative to this process's folder means nothing to a running
// shelf started elsewhere, so existing ones are handed on absolute ("exit"
// stays the command even where a file of that name lies).
std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (!argument.empty() && argument[0] != '/' && shelf::LowerAscii(argument) != "exit" &&
        platform::GetPathKind(argument) != platform::PathKind::kMissing) {
      argument = platform::RealPath(argument).value_or(argument);
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

// Download requests from the command line and the shelf window go to the
// download list that the shelf keeps while its command server runs.
class StateDownloads : public shelf::DownloadRequester, public shelf::WindowDownloads {
 public:
  explicit StateDownloads(shelf::ShelfState* state) : state_(state) {}
  void RequestDownload(std::string address, std::string uid) override {
    if (downloads::ShelfDownloadList* list = state_->download_list())
      list->RequestDownload(std::move(address), std::move(uid));
  }

  std::optional<std::string> ListText() override {
    downloads::ShelfDownloadList* list = state_->download_list();
    if (!list) return std::nullopt;
    return list->center().ListText();
  }
  std::vector<std::string> TakeAddedNames() override {
    std::vector<std::string> names;
    if (downloads::ShelfDownloadList* list = state_->download_list())
      list->center().TakeAddedNames(&names);
    return names;
  }
  std::optional<std::string> TakeFinished() override {
    downloads::ShelfDownloadList* list = state_->download_list();
    if (!list) return std::nullopt;
    return list->center().TakeFinished();
  }
  void AskStore(const std::string& address, const std::string& uid) override {
    RequestDownload(address, uid);
  }

 private:
  shelf::ShelfState* state_;
};

}  // namespace

int main(int argc, char** argv) {
  // Options are answered before anything is created or handed over.
  const std::optional<platform::FileVersion> version = platform::ModuleVersion();
  if (std::optional<int> code = shelf::AnswerProgramOptions(
          std::vector<std::string>(argv + 1, argv + argc), version ? version->Text() : "unknown",
          std::cout, std::cerr))
    return *code;

  std::string error;
  auto queue = platform::MessageQueue::Create(&error);
  if (!queue) {
    fprintf(stderr, "VelShelf: %s\n", error.c_str());
    return 1;
  }
  // The browser windows' control pipes must not end the program when a
  // browser goes away.
  platform::IgnoreBrokenPipeSignal();
  platform::MessageLoop loop(queue.get());
  platform::TerminalPrompter prompter;
  // Every request to the command server carries this run's secret.
  cmdserver::AccessKey access_key;
  // What the shelf's commands keep while the command server runs.
  std::unique_ptr<shelf::DownloadFailureNotices> download_failures;
  downloads::ShelfDownloadList::Options download_options;
  download_options.program_directory = common::InstallDirectory();
  download_options.report_failure = [&download_failures](const std::string& address) {
    if (download_failures) download_failures->Report(address);
  };
  download_options.report_refused = [&download_failures](const std::string& name, int status) {
    if (download_failures) download_failures->ReportRefused(name, status);
  };
  download_options.report_already_here =
      [&download_failures](const std::vector<std::string>& names) {
        if (download_failures) download_failures->ReportAlreadyHere(names);
      };
  shelf::ShelfState state({shelf::ShelfResources(), download_options});
  // The page channel first (the shelf window's and the sign-in page's),
  // then the shelf's table.
  shelf::ShelfCommandHandler shelf_commands(&state);
  const bool chinese = platform::CurrentUserLanguage() == platform::UserLanguage::kChinese;
  cmdserver::ChannelService commands(&access_key, &shelf_commands, chinese ? "zh-CN" : "en");
  shelf::PageSignIn sign_in(&commands, {}, &loop);

  StateDownloads requests(&state);
  std::unique_ptr<ui::WindowSurface> surface = ui::ChooseWindowSurface(ui::BrowserProfileFolder());
  shelf::SystemDesktop desktop;
  shelf::SystemUpdaterRunner updater;
  shelf::WindowParts parts;
  parts.loop = &loop;
  parts.channels = &commands;
  parts.surface = surface.get();
  parts.desktop = &desktop;
  parts.downloads = &requests;
  parts.updater = &updater;
  // When the window opens, the updater looks for newer program files.
  parts.start_update_check = [&updater] { updater.RunCheck(common::InstallDirectory()); };
  parts.mark_read = [](const std::string& user, const std::string& book_id) {
    library::MarkBookRead(user, book_id);
  };
  parts.locate_book = [](const std::string& book_id) {
    return bookfile::LocateBookFile(bookfile::BookFolders::Current(), book_id);
  };
  parts.book_folder = common::BookFolder();
  shelf::ShelfWindow window(std::move(parts));
  // A download request that added nothing is told in the page.
  download_failures =
      std::make_unique<shelf::DownloadFailureNotices>(loop.thread_id(), window.prompter());
  window.set_download_failures(download_failures.get());

  shelf::ShelfDependencies dependencies;
  dependencies.loop = &loop;
  dependencies.prompter = &prompter;
  dependencies.window = &window;
  dependencies.open_address = platform::OpenAddressWithDesktop;
  dependencies.access_key = &access_key;
  dependencies.downloads = &requests;
  dependencies.state = &state;
  dependencies.sign_in = &sign_in;
  dependencies.commands = &commands;
  // Standard output carries the server's address; the import draws on errors.
  shelf::TerminalImportDialog import_dialog(&loop, std::cerr);
  dependencies.import_dialog = &import_dialog;
  shelf::LegacyBookScan legacy_scan;
  dependencies.legacy_scan = &legacy_scan;
  dependencies.updater = &updater;
  dependencies.resources = shelf::ShelfResources();

  shelf::ShelfApp app(platform::ModulePath(), Arguments(argc, argv), std::move(dependencies));
  // A running shelf ends through its loop, so it shuts down cleanly. Its
  // key file lets the user's own scripts talk to it.
  if (app.first_instance()) {
    queue->QuitOnTerminationSignals();
    access_key.WriteKeyFile(cmdserver::AccessKeyFilePath("VelShelf"));
  }
  // The running shelf builds the library's text index, when it is new or
  // was left unfinished, in the background; stopping it at the end takes at
  // most one batch.
  std::optional<library::TextIndexBuilder> text_index;
  if (app.first_instance()) text_index.emplace(library::LibraryDatabase::FilePath());
  int code = app.InitInstance();
  text_index.reset();
  app.ExitInstance();
  return code;
}
