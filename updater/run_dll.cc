// SPDX-License-Identifier: MIT
// VelRunDll: loads a library and calls one of its entry points, the way the
// system's rundll32 does, for every program of the suite that runs the
// updater.
//
//   VelRunDll "<library>", <entry> <argument...>
//
// The arguments are joined with blanks into one parameter text. The library
// is the first part (in double quotes, or up to the first comma or blank);
// commas and blanks follow; the entry point's name runs to the next blank;
// everything after the blanks that follow it is the argument, so blanks in a
// folder name do no harm. The entry is called as
// entry(nullptr, library, argument, 1). Exit code 0 once it returns; 2 for a
// parameter text, library or entry point that cannot be used.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/shared_library.h"
#include "updater/entry_points.h"
#include "updater/run_dll_parameters.h"

int main(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) text += (i > 1 ? " " : "") + std::string(argv[i]);
  std::optional<updater::RunDllParameters> parameters = updater::ParseRunDllParameters(text);
  if (!parameters) {
    std::fprintf(stderr, "usage: VelRunDll \"<library>\", <entry> [argument]\n");
    return 2;
  }
  std::string error;
  auto library = platform::SharedLibrary::Load(parameters->library, &error);
  if (!library) {
    std::fprintf(stderr, "VelRunDll: cannot load %s: %s\n", parameters->library.c_str(),
                 error.c_str());
    return 2;
  }
  auto entry = reinterpret_cast<updater::LibraryEntryPoint>(library->Symbol(parameters->entry));
  if (!entry) {
    std::fprintf(stderr, "VelRunDll: %s has no entry point %s\n", parameters->library.c_str(),
                 parameters->entry.c_str());
    return 2;
  }
  entry(nullptr, library.get(), parameters->argument.c_str(), 1);
  return 0;
}
