// SPDX-License-Identifier: MIT
// A throw-away installation for one test: a fresh folder becomes VELLUM_HOME
// (install directory, machine registry, per-user folders) for the object's
// lifetime, and is deleted with everything in it afterwards.
//
// Not thread-safe: it changes the process environment, so create it before the
// test starts threads and destroy it after they have ended.
#ifndef VELLUM_PLATFORM_TESTING_SCOPED_HOME_H_
#define VELLUM_PLATFORM_TESTING_SCOPED_HOME_H_

#include <string>

namespace platform::testing {

class ScopedHome {
 public:
  ScopedHome();
  ~ScopedHome();
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  // The install directory, ending with "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool had_previous_ = false;
};

// Writes `data` to `path`, creating missing parent folders. Aborts the test
// binary on failure, since a fixture that cannot be laid out makes every
// result meaningless.
void WriteTestFile(const std::string& path, const std::string& data);

}  // namespace platform::testing

#endif  // VELLUM_PLATFORM_TESTING_SCOPED_HOME_H_
