// SPDX-License-Identifier: MIT
#include "updater/shelf_restart.h"

#include <thread>

#include "cmdserver/access_key.h"
#include "common/codecs.h"
#include "common/http_fetch.h"
#include "common/instance_blocks.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/roots.h"
#include "platform/single_instance_block.h"
#include "platform/updater_program.h"

namespace updater {

// There are no escapes: a quote only toggles quoting, so a"b c"d gives the one argument ab cd and
// "" gives one empty argument. Runs of blanks outside quotes make no empty arguments.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else {
      current.push_back(c);
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

std::optional<std::vector<std::string>> ShelfRestartArguments(std::string_view line,
                                                              const std::string& program_directory,
                                                              std::string* why) {
  std::vector<std::string> arguments = SplitCommandLine(line);
  if (arguments.empty()) {
    *why = "the shelf left no command line";
    return std::nullopt;
  }
  // Both sides go through RealPath, so another spelling of the same shelf program still matches; a
  // path that cannot be resolved is refused.
  auto program = platform::RealPath(arguments[0]);
  auto shelf =
      platform::RealPath(platform::ShelfProgramPath(program_directory + platform::kPathSeparator));
  if (!program || !shelf || *program != *shelf) {
    *why = "the stored command line does not start with the shelf program of the program "
           "directory: " + arguments[0];
    return std::nullopt;
  }
  // The resolved path replaces the stored one, so the shelf is started from the very file that was
  // compared.
  arguments[0] = *shelf;
  return arguments;
}

// Polls every 200 ms; a zero limit returns false without trying, and the last fetch and sleep may
// run past the limit.
bool AwaitShelfSelfTest(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (platform::SingleInstanceBlock::Exists(common::kShelfBlockName)) {
      // Read on each pass, so a port recorded after the block is taken is still found.
      std::string port = common::ReadMachineValue("ServerPort");
      if (!port.empty()) {
        // The shelf answers only requests that carry its run's access key.
        std::string key = platform::ReadWholeFile(cmdserver::AccessKeyFilePath("VelShelf"))
                              .value_or("");
        // A missing key file sends an empty key.
        std::string answer = common::HttpFetchText("http://127.0.0.1:" + port,
                                                   "do=onTest&vkey=" + common::UrlEncodeForm(key));
        // Only these three spellings count; any other answer waits for the next pass.
        if (answer == "OK" || answer == "ok" || answer == "Ok") return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

}  // namespace updater
