// SPDX-License-Identifier: MIT
// The options VelShelf answers on its own, before it touches anything:
// "--help" (or "-h") prints how to start it, "--version" its version, and
// any other argument that starts with "-" is refused as an unknown option.
// Book paths, "exit", the "/..." forms and "vellums://" addresses are left
// to the shelf. Pure apart from the two streams; thread-safe.
#ifndef VELLUM_SHELF_PROGRAM_OPTIONS_H_
#define VELLUM_SHELF_PROGRAM_OPTIONS_H_

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace shelf {

// The process's exit code when `arguments` (without the program) hold an
// option, after printing what it asks for on `out` (or the refusal on
// `err`); std::nullopt when the shelf should start. `version` is the
// program's version text.
std::optional<int> AnswerProgramOptions(const std::vector<std::string>& arguments,
                                        std::string_view version, std::ostream& out,
                                        std::ostream& err);

}  // namespace shelf

#endif  // VELLUM_SHELF_PROGRAM_OPTIONS_H_
