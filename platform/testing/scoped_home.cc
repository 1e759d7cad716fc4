// SPDX-License-Identifier: MIT
#include "platform/testing/scoped_home.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace platform::testing {

ScopedHome::ScopedHome() {
  // A VELLUM_HOME that was already set is remembered, so the destructor can put that value back
  // instead of unsetting the variable.
  if (const char* prev = getenv("VELLUM_HOME")) {
    previous_ = prev;
    had_previous_ = true;
  }
  std::string base = std::filesystem::temp_directory_path().string() + "/vellum-test-XXXXXX";
  // mkdtemp fills in the trailing XXXXXX of the buffer in place, so afterwards base names the
  // folder it created. There is no fallback: a test without its home aborts at once.
  if (!mkdtemp(base.data())) {
    perror("mkdtemp");
    abort();
  }
  path_ = base + "/";
  // The variable holds the folder without a trailing slash, while path() keeps one.
  setenv("VELLUM_HOME", base.c_str(), 1);
}

ScopedHome::~ScopedHome() {
  std::error_code ec;
  // The error_code overload keeps a failed delete from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
  if (had_previous_)
    setenv("VELLUM_HOME", previous_.c_str(), 1);
  else
    unsetenv("VELLUM_HOME");
}

void WriteTestFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) {
    fprintf(stderr, "cannot write test file %s\n", path.c_str());
    abort();
  }
}

}  // namespace platform::testing
