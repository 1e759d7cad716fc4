// SPDX-License-Identifier: MIT
// Containers and a host for download tests: real containers written with the
// packer, and a host that finishes downloads with the real container check.
#ifndef VELLUM_DOWNLOADS_TESTING_TEST_BOOKS_H_
#define VELLUM_DOWNLOADS_TESTING_TEST_BOOKS_H_

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/download_host.h"

namespace downloads::testing {

// A container whose header names `id` and `title`, holding one file of
// `data_size` bytes that depend on `id`.
std::string MakeTestContainer(const std::string& id, size_t data_size,
                              const std::string& title = "");

// The shelf's side of the download center, for a book folder: finished
// downloads get their final names through FinishDownload with the shelf's
// container check; registration only records the paths (checking that each
// opens). Thread-safe.
class TestHost : public DownloadHost {
 public:
  TestHost(std::string book_folder, std::string program_directory);

  bool IsRunning() const override { return running_.load(); }
  std::string LocateBookFile(const std::string& book_id) override;
  bool RegisterBookFile(const std::string& path) override;
  bool FinishDownload(const std::string& book_id, const std::vector<std::string>& users) override;

  void set_running(bool running) { running_.store(running); }
  std::vector<std::string> registered();
  int finish_calls() const { return finish_calls_.load(); }

 private:
  const std::string book_folder_;
  const std::string program_directory_;
  std::atomic<bool> running_{true};
  std::atomic<int> finish_calls_{0};
  std::mutex mu_;
  std::vector<std::string> registered_;  // guarded by mu_
};

}  // namespace downloads::testing

#endif  // VELLUM_DOWNLOADS_TESTING_TEST_BOOKS_H_
