// SPDX-License-Identifier: MIT
// VelReader: the reader program.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "accounts/sign_in_page_service.h"
#include "cmdserver/access_key.h"
#include "common/file_routines.h"
#include "platform/file_system.h"
#include "platform/message_loop.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/signals.h"
#include "reader/page_reader_window.h"
#include "reader/page_sign_in.h"
#include "reader/reader_app.h"
#include "ui/window/browser_window_surface.h"

namespace reader {
// The reader's built-in resources, compiled in (see CMakeLists.txt).
std::span<const cmdserver::EmbeddedResource> ReaderResources();
}  // namespace reader

namespace {

// A book path given relative to this process's folder is opened from here.
std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (!argument.empty() && argument[0] != '/' &&
        platform::GetPathKind(argument) == platform::PathKind::kFile) {
      argument = platform::RealPath(argument).value_or(argument);
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto queue = platform::MessageQueue::Create(&error);
  if (!queue) {
    fprintf(stderr, "VelReader: %s\n", error.c_str());
    return 1;
  }
  // The browser window's control pipe must not end the program when the
  // browser goes away.
  platform::IgnoreBrokenPipeSignal();
  platform::MessageLoop loop(queue.get());
  platform::TerminalPrompter prompter;
  // Every request to the command server carries this run's secret.
  cmdserver::AccessKey access_key;
  // Each reader runs a browser of its own, which needs a profile of its own.
  const std::string profile =
      ui::BrowserProfileFolder() + "-Reader-" + std::to_string(loop.thread_id());
  std::unique_ptr<ui::WindowSurface> surface = ui::ChooseWindowSurface(profile);
  reader::PageReaderWindow window(&loop, surface.get());
  accounts::SignInPageService sign_in_pages;
  reader::PageSignIn sign_in(&sign_in_pages);
  reader::PageCommands page_commands(&sign_in_pages);

  reader::ReaderDependencies dependencies;
  dependencies.prompter = &prompter;
  dependencies.window = &window;
  dependencies.sign_in = &sign_in;
  dependencies.open_address = platform::OpenAddressWithDesktop;
  dependencies.start_program = [](const std::vector<std::string>& argv) {
    return platform::StartDetachedProcess(argv);
  };
  dependencies.resources = reader::ReaderResources();
  dependencies.page_commands = &page_commands;
  dependencies.access_key = &access_key;
  dependencies.main_thread_id = loop.thread_id();

  queue->QuitOnTerminationSignals();
  int code;
  {
    reader::ReaderApp app(platform::ModulePath(), Arguments(argc, argv), std::move(dependencies));
    code = app.Run();
    window.Close();  // while the app's command server and channels exist
  }
  common::DeleteTree(profile, /*remove_self=*/true);
  return code;
}
