// SPDX-License-Identifier: MIT
// KesUpdate's exported entry points, called by the library host (run_dll.cc)
// with the host's four arguments: a window handle, the library's instance
// handle, the command-line text (here: the program directory) and a show
// state. Only the command-line text is used. Each returns when its work is
// done; a second call while one runs anywhere does nothing.
#ifndef VELLUM_UPDATER_ENTRY_POINTS_H_
#define VELLUM_UPDATER_ENTRY_POINTS_H_

extern "C" {

// Fetches the update list, stages newer files and tells a running shelf, or
// installs at once when no shelf runs.
void BeginToCheckNewVersion(void* window, void* instance, const char* command_line, int show);
// Installs the staged files.
void UpdateNow(void* window, void* instance, const char* command_line, int show);

}  // extern "C"

namespace updater {

using LibraryEntryPoint = void (*)(void* window, void* instance, const char* command_line,
                                   int show);

}  // namespace updater

#endif  // VELLUM_UPDATER_ENTRY_POINTS_H_
