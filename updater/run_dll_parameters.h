// SPDX-License-Identifier: MIT
// The library host's parameter text, "\"<library>\", <entry> <argument>",
// cut into its parts (run_dll.cc describes the rules). Thread-safe.
#ifndef VELLUM_UPDATER_RUN_DLL_PARAMETERS_H_
#define VELLUM_UPDATER_RUN_DLL_PARAMETERS_H_

#include <optional>
#include <string>
#include <string_view>

namespace updater {

struct RunDllParameters {
  std::string library;
  std::string entry;
  std::string argument;
};

// std::nullopt when the library or the entry point's name is missing.
std::optional<RunDllParameters> ParseRunDllParameters(std::string_view text);

}  // namespace updater

#endif  // VELLUM_UPDATER_RUN_DLL_PARAMETERS_H_
