// SPDX-License-Identifier: MIT
// The few folders everything else is found from.
//
// With the environment variable VELLUM_HOME set, the whole installation lives
// below it: it is the install directory, and the per-user folders move to
// VELLUM_HOME/user/... so that tests and side-by-side installs never touch a
// real user's files. Thread-safe; nothing is cached, so a changed environment
// takes effect at the next call.
#ifndef VELLUM_PLATFORM_ROOTS_H_
#define VELLUM_PLATFORM_ROOTS_H_

#include <string>

namespace platform {

// The separator the operating system uses in paths; the back-end defines it.
extern const char kPathSeparator;

// Folder of the running module (program or loaded library), ending with the
// separator; VELLUM_HOME (made absolute, separator appended) when set.
std::string InstallDirectory();

// Stand-in for the system's "Windows directory": where the command server keeps
// its log. Per user, created with mode 0700. No trailing separator.
std::string SystemLogDirectory();

// Stand-in for the system's "system directory": the per-user data folder is
// made below it. Per user, created with mode 0700. No trailing separator.
std::string SystemDataDirectory();

// Per-user configuration folder (holds the current user's registry store).
// Created with mode 0700. No trailing separator.
std::string UserConfigDirectory();

// The per-user runtime folder for sockets, locks and shared blocks: the
// session's XDG_RUNTIME_DIR when it is usable, else a private folder below the
// config folder. Created with mode 0700. No trailing separator.
std::string UserRuntimeDirectory();

}  // namespace platform

#endif  // VELLUM_PLATFORM_ROOTS_H_
