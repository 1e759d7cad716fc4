// SPDX-License-Identifier: MIT
// The updater's staging against the curl command-line tool fetching the same
// files from the test store (vellum-store) in the same run, each as a process
// of its own so that its time and peak memory are its own.
//
// The reference is one curl process fetching every file in turn into a file
// of its own, keeping its connection between them (as long as the store keeps
// it open), and checking nothing. Ours is one process too, and its time also
// holds what curl does not do: the list and its signature (two more requests
// and the signature check), the list's serial recorded and flushed, the
// CRC-32, SHA-256 and length of every file, the staged copies renamed into
// place and the records of the staging. Both start as fresh processes.
//
// Workloads, chosen with --workload=NAME (default: all):
//   staging  a signed list of --files (20) files of --size-mib (5) MiB each,
//            every one missing: list, signature, fetch, checks, staged writes
//   large    the same with --large-files (2) files of --large-mib (100) MiB,
//            to show that memory does not grow with the file size
//   current  a list of 50 files that are all installed and current: the
//            requests the check makes, what it writes, its time
// Other flags: --runs=N (3; the median is shown).
//
// Internal mode (run by the bench itself): --stage DIR holds the shelf's
// instance block (so the check ends at staging, telling the "shelf") and runs
// one check of DIR; --check DIR runs one check.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>


#include "bench/download_bench_support.h"
#include "common/http_fetch.h"
#include "common/instance_blocks.h"
#include "platform/file_version.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/single_instance_block.h"
#include "platform/testing/versioned_file.h"
#include "platform/thread_message.h"
#include "updater/file_digest.h"
#include "updater/update_agent.h"

namespace {

namespace fs = std::filesystem;
using bench::RunCost;

int Stage(const std::string& dir) {
  auto queue = platform::MessageQueue::Create();
  auto shelf = platform::SingleInstanceBlock::CreateOrOpen(common::kShelfBlockName);
  if (!queue || !shelf) return 1;
  shelf->set_thread_id(queue->thread_id());
  updater::UpdateAgent agent(dir);
  agent.CheckForUpdates();
  auto told = queue->Get(0);
  return told && told->message == updater::kUpdateStagedMessage ? 0 : 1;
}

struct ServedFile {
  std::string name;
  uint64_t length = 0;
  uint32_t crc = 0;
  std::string sha256;
};

// Writes `count` random files of `size` bytes into the store's update folder.
std::vector<ServedFile> WriteFiles(const fs::path& files, int count, int64_t size) {
  fs::remove_all(files);
  fs::create_directories(files);
  std::vector<ServedFile> served;
  for (int i = 0; i < count; ++i) {
    ServedFile file;
    file.name = "file" + std::to_string(i) + ".dat";
    std::ofstream out(files / file.name, std::ios::binary | std::ios::trunc);
    updater::FileDigest digest;
    bench::WriteRandomBytes(out, size, [&digest](std::string_view bytes) { digest.Add(bytes); });
    file.length = digest.length();
    file.crc = digest.crc32();
    file.sha256 = digest.FinishSha256();
    served.push_back(file);
  }
  return served;
}

void WriteList(const fs::path& store, const std::string& base,
               const std::vector<ServedFile>& files, const std::string& version) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root>\r\n<Serial>1</Serial>"
                     "<Expires>2099-01-01T00:00:00Z</Expires>\r\n";
  for (const ServedFile& f : files) {
    text += "<Catalogue><FileName>" + f.name + "</FileName><URL>" + base +
            "/VellumUpdate/Files/" + f.name + "</URL><Version>" + version +
            "</Version><CheckSum>" + std::to_string(f.crc) + "</CheckSum><FileType>1</FileType>"
            "<Sha256>" + f.sha256 + "</Sha256><Length>" + std::to_string(f.length) +
            "</Length></Catalogue>\r\n";
  }
  std::ofstream(store / "update" / "UpdateList.xml", std::ios::binary | std::ios::trunc)
      << text << "</root>\r\n";
}

void PrintRow(const char* who, const RunCost& m, double mib) {
  std::printf("  %-6s %8.3f s %8.2f MiB/s %8.1f MiB peak\n", who, m.seconds, mib / m.seconds,
              m.peak_mib);
}

// Every file below `folder` with its size and modification time.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& folder) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
  return files;
}

int RequestCount(const std::string& base) {
  std::string log = common::HttpFetchText(base + "/control/log");
  return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--stage") return Stage(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--check") {
    updater::UpdateAgent(argv[2]).CheckForUpdates();
    return 0;
  }
#if !defined(__OPTIMIZE__)
  std::printf("WARNING: built without optimisation; figures are meaningless\n");
#endif
  const std::string workload = bench::Flag(argc, argv, "workload", "all");
  const int files = std::atoi(bench::Flag(argc, argv, "files", "20").c_str());
  const int64_t size_mib = std::atoll(bench::Flag(argc, argv, "size-mib", "5").c_str());
  const int large_files = std::atoi(bench::Flag(argc, argv, "large-files", "2").c_str());
  const int64_t large_mib = std::atoll(bench::Flag(argc, argv, "large-mib", "100").c_str());
  const int runs = std::max(1, std::atoi(bench::Flag(argc, argv, "runs", "3").c_str()));
  const std::string self = platform::ModulePath();

  fs::path root = fs::temp_directory_path() /
                  ("vellum-updater-bench-" + std::to_string(std::random_device()()));
  const fs::path store_dir = root / "store", program = root / "program";
  fs::create_directories(store_dir / "update");
  // Logs and instance blocks stay below the bench's own folder.
  setenv("VELLUM_HOME", (root / "home").c_str(), 1);

  auto store = bench::StartStore(store_dir.string(), {"--signing-key", VELLUM_SIGNING_KEY});
  const std::string base = store->Url("");
  bench::PrintMachine();
  std::printf("update files from vellum-store over loopback; median of %d runs\n"
              "curl: one process, the files in turn over a kept connection, no checks\n"
              "ours: one process, also the list and its signature, the serial, CRC-32, "
              "SHA-256 and length of every file, and the staging records\n",
              runs);

  auto fresh_program = [&] {
    fs::remove_all(program);
    fs::create_directories(program / "Data");
    std::ofstream(program / "Data" / "Profile.ini") << "[Common]\r\nstrUpdateUrl=" << base
                                                    << "\r\n";
  };

  for (const char* name : {"staging", "large"}) {
    if (workload != "all" && workload != name) continue;
    const bool large = std::string(name) == "large";
    const int count = large ? large_files : files;
    const int64_t mib = large ? large_mib : size_mib;
    std::vector<ServedFile> served = WriteFiles(store_dir / "update" / "Files", count, mib << 20);
    WriteList(store_dir, base, served, "10.0.0.2");
    const fs::path curl_dir = root / "curl";
    std::vector<std::pair<std::string, std::string>> curl_fetches;
    for (const ServedFile& f : served)
      curl_fetches.emplace_back(base + "/VellumUpdate/Files/" + f.name, (curl_dir / f.name).string());
    std::vector<RunCost> curl, ours;
    for (int i = 0; i < runs; ++i) {
      fs::remove_all(curl_dir);
      fs::create_directories(curl_dir);
      fresh_program();
      curl.push_back(bench::RunCurl(curl_fetches));
      ours.push_back(bench::RunToEnd({self, "--stage", program.string()}, "our staging"));
      for (const ServedFile& f : served) {
        if (fs::file_size(program / "Updater" / f.name) != f.length) {
          std::fprintf(stderr, "updater_bench: %s was not staged\n", f.name.c_str());
          return 1;
        }
      }
    }
    RunCost c = bench::Median(curl), o = bench::Median(ours);
    const double total = static_cast<double>(count * mib);
    std::printf("\n%s: %d files of %lld MiB\n", name, count, static_cast<long long>(mib));
    PrintRow("curl", c, total);
    PrintRow("ours", o, total);
    std::printf("  ours/curl: speed %.2fx, peak memory %.2fx\n", c.seconds / o.seconds,
                o.peak_mib / c.peak_mib);
  }

  if (workload == "all" || workload == "current") {
    std::vector<ServedFile> served = WriteFiles(store_dir / "update" / "Files", 50, 1024);
    WriteList(store_dir, base, served, "10.0.0.2");
    fresh_program();
    for (const ServedFile& f : served)
      std::ofstream(program / f.name, std::ios::binary)
          << platform::testing::VersionedFileBytes(platform::FileVersion{10, 0, 0, 2}, "x");
    std::printf("\ncurrent: a list of %zu files, every one installed and current\n",
                served.size());
    // The first check records the list's serial; later ones have nothing to write.
    for (int round = 1; round <= 2; ++round) {
      auto before = Snapshot(program);
      int requests = RequestCount(base);
      RunCost m = bench::RunToEnd({self, "--check", program.string()}, "our check");
      requests = RequestCount(base) - requests;
      auto after = Snapshot(program);
      int written = 0;
      for (const auto& [path, stamp] : after)
        if (!before.count(path) || before[path] != stamp) ++written;
      std::printf("  check %d: %d requests (the list and its signature), %d files written, "
                  "%.3f s\n",
                  round, requests, written, m.seconds);
    }
  }

  store.reset();
  fs::remove_all(root);
  return 0;
}
