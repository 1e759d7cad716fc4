// SPDX-License-Identifier: MIT
// VelReader: the reader program.
#include <cstdio>
#include <string>
#include <vector>

#include "cmdserver/access_key.h"
#include "cmdserver/channel_service.h"
#include "platform/file_system.h"
#include "platform/message_loop.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/user_language.h"
#include "reader/console_reader_window.h"
#include "reader/page_sign_in.h"
#include "reader/reader_app.h"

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
  platform::MessageLoop loop(queue.get());
  platform::TerminalPrompter prompter;
  reader::ConsoleReaderWindow window(&loop);
  // The sign-in page talks to the reader over the page channel.
  cmdserver::AccessKey access_key;
  const bool chinese = platform::CurrentUserLanguage() == platform::UserLanguage::kChinese;
  cmdserver::ChannelService channels(&access_key, nullptr, chinese ? "zh-CN" : "en");
  reader::PageSignIn sign_in(&channels);

  reader::ReaderDependencies dependencies;
  dependencies.prompter = &prompter;
  dependencies.window = &window;
  dependencies.sign_in = &sign_in;
  dependencies.open_address = platform::OpenAddressWithDesktop;
  dependencies.start_program = [](const std::vector<std::string>& argv) {
    return platform::StartDetachedProcess(argv);
  };
  dependencies.resources = reader::ReaderResources();
  dependencies.page_commands = &channels;
  dependencies.main_thread_id = loop.thread_id();

  queue->QuitOnTerminationSignals();
  reader::ReaderApp app(platform::ModulePath(), Arguments(argc, argv), std::move(dependencies));
  return app.Run();
}
