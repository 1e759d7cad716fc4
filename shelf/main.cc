// SPDX-License-Identifier: MIT
// VelShelf: the bookshelf program.
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/app_paths.h"
#include "downloads/shelf_download_list.h"
#include "accounts/sign_in_page_service.h"
#include "platform/file_system.h"
#include "platform/file_version.h"
#include "platform/message_loop.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "shelf/command_line.h"
#include "shelf/console_shelf_window.h"
#include "shelf/download_failure_notices.h"
#include "shelf/legacy_book_scan.h"
#include "shelf/page_sign_in.h"
#include "shelf/program_options.h"
#include "shelf/shelf_app.h"
#include "shelf/shelf_command_handler.h"
#include "shelf/sign_in_commands.h"
#include "shelf/system_updater_runner.h"
#include "shelf/terminal_import_dialog.h"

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

// Download requests from the command line go to the download list that the
// shelf keeps while its command server runs.
class StateDownloads : public shelf::DownloadRequester {
 public:
  explicit StateDownloads(shelf::ShelfState* state) : state_(state) {}
  void RequestDownload(std::string address, std::string uid) override {
    if (downloads::ShelfDownloadList* list = state_->download_list())
      list->RequestDownload(std::move(address), std::move(uid));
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
  platform::MessageLoop loop(queue.get());
  platform::TerminalPrompter prompter;
  shelf::ConsoleShelfWindow window(&loop);
  // Signing in goes through the sign-in page, served by the command server.
  accounts::SignInPageService sign_in_pages;
  shelf::PageSignIn sign_in(&sign_in_pages, {}, queue.get());
  shelf::DownloadFailureNotices download_failures(loop.thread_id(), &prompter);
  window.set_download_failures(&download_failures);
  // What the shelf's commands keep while the command server runs.
  downloads::ShelfDownloadList::Options download_options;
  download_options.program_directory = common::InstallDirectory();
  download_options.report_failure = [&download_failures](const std::string& address) {
    download_failures.Report(address);
  };
  download_options.report_refused = [&download_failures](const std::string& name, int status) {
    download_failures.ReportRefused(name, status);
  };
  download_options.report_already_here =
      [&download_failures](const std::vector<std::string>& names) {
        download_failures.ReportAlreadyHere(names);
      };
  shelf::ShelfState state({shelf::ShelfResources(), download_options});
  // The sign-in page's commands first, then the shelf's table.
  shelf::ShelfCommandHandler shelf_commands(&state);
  shelf::SignInCommands commands(&sign_in_pages, &shelf_commands);

  shelf::ShelfDependencies dependencies;
  dependencies.loop = &loop;
  dependencies.prompter = &prompter;
  dependencies.window = &window;
  dependencies.open_address = platform::OpenAddressWithDesktop;
  StateDownloads requests(&state);
  dependencies.downloads = &requests;
  dependencies.state = &state;
  dependencies.sign_in = &sign_in;
  dependencies.commands = &commands;
  // Standard output carries the server's address; the import draws on errors.
  shelf::TerminalImportDialog import_dialog(&loop, std::cerr);
  dependencies.import_dialog = &import_dialog;
  shelf::LegacyBookScan legacy_scan;
  dependencies.legacy_scan = &legacy_scan;
  shelf::SystemUpdaterRunner updater;
  dependencies.updater = &updater;
  dependencies.resources = shelf::ShelfResources();

  shelf::ShelfApp app(platform::ModulePath(), Arguments(argc, argv), std::move(dependencies));
  // A running shelf ends through its loop, so it shuts down cleanly.
  if (app.first_instance()) queue->QuitOnTerminationSignals();
  int code = app.InitInstance();
  app.ExitInstance();
  return code;
}
