// SPDX-License-Identifier: MIT
// Starting the shelf again after an install, from the command line its last
// start left in its instance block, and telling whether it came up. Thread-safe.
#ifndef VELLUM_UPDATER_SHELF_RESTART_H_
#define VELLUM_UPDATER_SHELF_RESTART_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// A command line cut into arguments: blanks and tabs separate them, and a
// double-quoted stretch keeps its blanks and loses its quotes.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The arguments to start the shelf with, taken from `line` (the shelf's
// stored command line): only when its program is the shelf program of
// `program_directory`. std::nullopt with the reason in *why otherwise.
std::optional<std::vector<std::string>> ShelfRestartArguments(std::string_view line,
                                                              const std::string& program_directory,
                                                              std::string* why);

// Waits until a shelf holds its instance block and its command server answers
// the self-test ("do=onTest" gives "OK") at the port it recorded (machine
// value ServerPort), at most `limit`.
bool AwaitShelfSelfTest(std::chrono::milliseconds limit);

}  // namespace updater

#endif  // VELLUM_UPDATER_SHELF_RESTART_H_
