// SPDX-License-Identifier: MIT
// VelShelf: the bookshelf program.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/message_loop.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "shelf/command_line.h"
#include "shelf/console_shelf_window.h"
#include "shelf/shelf_app.h"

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

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto queue = platform::MessageQueue::Create(&error);
  if (!queue) {
    fprintf(stderr, "VelShelf: %s\n", error.c_str());
    return 1;
  }
  platform::MessageLoop loop(queue.get());
  platform::TerminalPrompter prompter;
  shelf::ConsoleShelfWindow window(&loop);

  shelf::ShelfDependencies dependencies;
  dependencies.loop = &loop;
  dependencies.prompter = &prompter;
  dependencies.window = &window;
  dependencies.open_address = platform::OpenAddressWithDesktop;

  shelf::ShelfApp app(platform::ModulePath(), Arguments(argc, argv), std::move(dependencies));
  // A running shelf ends through its loop, so it shuts down cleanly.
  if (app.first_instance()) queue->QuitOnTerminationSignals();
  int code = app.InitInstance();
  app.ExitInstance();
  return code;
}
