// SPDX-License-Identifier: MIT
// Test helpers for the updater: a throw-away program directory, a test store
// that serves an update list and its files, and a look at the program files.
// Not thread-safe (ScopedHome changes the environment).
#ifndef VELLUM_UPDATER_TESTING_UPDATE_FIXTURE_H_
#define VELLUM_UPDATER_TESTING_UPDATE_FIXTURE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/scoped_home.h"
#include "tools/store/testing/store_process.h"

namespace updater::testing {

// The release key's private half (the test fixture) and a key of nobody's.
std::string ReleaseKeyPath();
std::string OtherKeyPath();

// One file of an update list. The listed checks are those of `bytes` unless
// a field below says otherwise.
struct ListedFile {
  std::string name;         // FileName as listed
  std::string bytes;        // what the store serves
  std::string version;      // Version
  int file_type = 1;
  std::string last_update;  // LastUpdate
  std::optional<uint64_t> listed_length;
  std::optional<std::string> listed_sha256;
  std::optional<uint32_t> listed_crc32;
  bool omit_digests = false;  // no Sha256 and no Length elements
};

// A versioned file (type 1) and a dated one (type 3).
ListedFile Versioned(std::string name, std::string bytes, std::string version);
ListedFile Dated(std::string name, std::string bytes, std::string last_update);

// The list's text with every file served from `base_url` + "/VellumUpdate/Files/<n>",
// n being the file's position in `files`.
std::string UpdateListText(const std::vector<ListedFile>& files, const std::string& base_url,
                           std::optional<uint64_t> serial, std::optional<std::string> expires);

// An expiry a year ahead, and one that has passed.
std::string FutureExpiry();
std::string PastExpiry();

// bytes of `prefix` + 4 bytes chosen so that the whole has the CRC-32 `crc`.
std::string WithCrc32(std::string prefix, uint32_t crc);

class UpdateFixture {
 public:
  UpdateFixture();
  ~UpdateFixture();

  // The program directory (no trailing separator) and the agent's view of it.
  const std::string& program_directory() const { return dir_; }
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
  void Write(const std::string& relative, const std::string& bytes) const;

  // Starts the store with `store_args` (such as {"--signing-key", path}) and
  // points the program directory's Profile.ini at it.
  bool StartStore(const std::vector<std::string>& store_args);
  store::testing::StoreProcess& store() { return *store_; }
  // Serves `files` in a list (default serial 1, expiry a year ahead).
  void ServeList(const std::vector<ListedFile>& files, std::optional<uint64_t> serial = 1,
                 std::optional<std::string> expires = FutureExpiry());
  // The store folder's copy of the n-th listed file, to change after listing.
  std::string ServedFilePath(size_t n) const;

  // Every file below the program directory but the updater's records, the
  // staging folder and the per-user folders, by relative path.
  std::map<std::string, std::string> ProgramFiles() const;
  // The files in the staging folder, by relative path.
  std::map<std::string, std::string> StagedFiles() const;
  // The updater's log so far.
  std::string Log() const;
  // The store's requests for update files (paths), in order.
  std::vector<std::string> FileRequests();

 private:
  platform::testing::ScopedHome home_;
  std::string dir_;
  std::string store_folder_;
  std::unique_ptr<store::testing::StoreProcess> store_;
};

}  // namespace updater::testing

#endif  // VELLUM_UPDATER_TESTING_UPDATE_FIXTURE_H_
