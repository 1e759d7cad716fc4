// SPDX-License-Identifier: MIT
#include "platform/roots.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/module.h"

namespace platform {

const char kPathSeparator = '/';
namespace {

// An unset variable and an empty one look the same to every caller.
std::string Env(const char* name) {
  const char* v = getenv(name);
  return v ? std::string(v) : std::string();
}

// A relative path is joined to the working folder, so "a/b" in /w becomes "/w/a/b". If getcwd
// fails, the relative path is returned unchanged.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// A lone "/" is kept, so "/x//" becomes "/x" and "/" stays "/".
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Creates every missing folder of `path` with mode 0700; existing ones keep theirs.
void MakePrivateTree(const std::string& path) {
  // Index 0 is skipped so the root itself is not made. For "/a/b", mkdir runs on "/a" and then
  // "/a/b", stopping at the first error other than EEXIST.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string prefix = path.substr(0, i);
      if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
}

// A per-user folder: below VELLUM_HOME/user when relocated, else the XDG folder
// named by `xdg_var` (default `fallback` below $HOME), then "vellum".
std::string UserFolder(const char* home_sub, const char* xdg_var, const char* fallback) {
  std::string base;
  std::string relocated = Env("VELLUM_HOME");
  if (!relocated.empty()) {
    // For example, VELLUM_HOME="rel/" with working folder /w gives "/w/rel/user/config" for the
    // config folder.
    base = StripTrailingSlashes(Absolute(relocated)) + "/user/" + home_sub;
  } else {
    std::string xdg = Env(xdg_var);
    // An XDG value that is not absolute is ignored, and the folder is taken below $HOME instead.
    if (xdg.empty() || xdg[0] != '/') xdg = Env("HOME") + "/" + fallback;
    base = StripTrailingSlashes(xdg) + "/vellum";
  }
  MakePrivateTree(base);
  return base;
}

}  // namespace

// The result always ends with '/'. It is either the relocated home or the folder holding the
// running module, and a module path without any '/' gives "./".
std::string InstallDirectory() {
  std::string relocated = Env("VELLUM_HOME");
  if (!relocated.empty()) return StripTrailingSlashes(Absolute(relocated)) + "/";
  std::string module = ModulePath();
  size_t slash = module.rfind('/');
  if (slash == std::string::npos) return "./";
  return module.substr(0, slash + 1);
}

std::string SystemLogDirectory() {
  return UserFolder("state", "XDG_STATE_HOME", ".local/state");
}

std::string SystemDataDirectory() {
  return UserFolder("data", "XDG_DATA_HOME", ".local/share");
}

std::string UserConfigDirectory() {
  return UserFolder("config", "XDG_CONFIG_HOME", ".config");
}

// The XDG runtime folder is used only if it is absolute, is a folder and belongs to the real user.
// Otherwise, and always when relocated, a "run" folder below the config folder is used.
std::string UserRuntimeDirectory() {
  if (Env("VELLUM_HOME").empty()) {
    std::string xdg = Env("XDG_RUNTIME_DIR");
    struct stat st{};
    if (!xdg.empty() && xdg[0] == '/' && stat(xdg.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
      std::string dir = StripTrailingSlashes(xdg) + "/vellum";
      MakePrivateTree(dir);
      return dir;
    }
  }
  std::string dir = UserConfigDirectory() + "/run";
  MakePrivateTree(dir);
  return dir;
}

}  // namespace platform
