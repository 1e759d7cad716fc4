// SPDX-License-Identifier: MIT
// One book transfer against the curl command-line tool, both fetching the
// same 256 MiB container from the test store (vellum-store) over loopback in
// the same run, each as a process of its own so that its CPU time and peak
// memory are its own. Workloads, chosen with --workload=NAME (default: all):
//   loopback   as fast as the store serves
//   throttled  the store limits each connection to --throttle-mib MiB/s (64)
// Other flags: --size-mib=N (256), --runs=N (3; the median is shown).
// Each workload prints throughput, CPU time and peak memory of both, with
// ours/curl ratios (throughput above 1.00 is faster, CPU and memory below
// 1.00 is leaner), and our peak memory for a book of a sixteenth of the size,
// to show that memory does not grow with the book. Our time runs until the
// transfer reports the container complete; the disk sync that follows (before
// a finished book may be renamed into place) is shown on its own.
//
// Internal mode (run by the bench itself): --fetch URL --folder DIR.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/http_fetch.h"
#include "downloads/book_transfer.h"
#include "platform/process.h"
#include "platform/module.h"
#include "tools/book_packer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kBookId[] = "bench-book";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Flag(int argc, char** argv, const std::string& name, const std::string& fallback) {
  std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return argv[i] + prefix.size();
  return fallback;
}

// Child mode: fetch one container with a BookTransfer, the way the download
// center drives it, and say when it is complete.
int Fetch(const std::string& url, const std::string& folder) {
  downloads::DownloadTiming timing;
  auto transfer = std::make_unique<downloads::BookTransfer>(url, kBookId, folder, timing);
  transfer->Start();
  while (transfer->MaintainTransfer() || !transfer->IsComplete()) {
    std::this_thread::sleep_for(milliseconds(5));
    if (transfer->failed_attempts() > 0) return 1;
  }
  std::printf("complete\n");
  std::fflush(stdout);
  transfer.reset();  // syncs the partial file
  return 0;
}

// A container of `size` bytes: a real header, then random data, written in
// pieces so the bench itself stays small.
void WriteContainer(const std::string& path, int64_t size) {
  tools::BookPackage book;
  book.id = kBookId;
  book.version = "1.0";
  tools::PackedBookInfo info;
  info.language = "cn";
  info.title = "Bench";
  book.bookinfos.push_back(info);
  std::string header = tools::AssembleContainer(book, "", "");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::mt19937_64 random(20261213);
  std::vector<uint64_t> chunk(1 << 17);
  for (int64_t left = size - static_cast<int64_t>(header.size()); left > 0;) {
    for (uint64_t& v : chunk) v = random();
    auto n = std::min<int64_t>(left, static_cast<int64_t>(chunk.size() * 8));
    out.write(reinterpret_cast<const char*>(chunk.data()), n);
    left -= n;
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
      return false;
  }
  return !x && !y;
}

struct Measure {
  double seconds = 0;       // until the data is all there
  double sync_seconds = 0;  // ours only: the sync after it
  double cpu_seconds = 0;
  double peak_mib = 0;
};

Measure Median(std::vector<Measure> runs) {
  auto mid = [&](auto field) {
    std::vector<double> v;
    for (const Measure& m : runs) v.push_back(m.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {mid(&Measure::seconds), mid(&Measure::sync_seconds), mid(&Measure::cpu_seconds),
          mid(&Measure::peak_mib)};
}

// Waits for the child, sampling its peak memory every 5 ms while it runs.
Measure Finish(platform::Process& child, Clock::time_point start, const std::string& what,
               int64_t peak_kb = 0) {
  Measure m;
  std::optional<platform::ProcessExit> exit;
  while (!(exit = child.Wait(5))) peak_kb = std::max(peak_kb, child.PeakMemoryKb().value_or(0));
  m.seconds = Seconds(Clock::now() - start);
  if (exit->signaled || exit->code != 0) {
    std::fprintf(stderr, "downloads_bench: %s failed\n", what.c_str());
    std::exit(1);
  }
  m.cpu_seconds = child.usage().user_seconds + child.usage().system_seconds;
  m.peak_mib = static_cast<double>(peak_kb) / 1024.0;
  return m;
}

Measure RunCurl(const std::string& url, const std::string& out) {
  fs::remove(out);
  Clock::time_point start = Clock::now();
  auto child = platform::Process::Start({"curl", "-s", "-f", "-o", out, url});
  if (!child) {
    std::fprintf(stderr, "downloads_bench: cannot run curl\n");
    std::exit(1);
  }
  return Finish(*child, start, "curl");
}

Measure RunOurs(const std::string& self, const std::string& url, const std::string& folder) {
  fs::remove_all(folder);
  Clock::time_point start = Clock::now();
  platform::ProcessOptions options;
  options.capture_output = true;
  auto child = platform::Process::Start({self, "--fetch", url, "--folder", folder}, options);
  int64_t peak_kb = 0;
  std::optional<std::string> line;
  while (child && !(line = child->ReadLine(platform::ProcessStream::kOutput, 5)) &&
         child->PeakMemoryKb())
    peak_kb = std::max(peak_kb, *child->PeakMemoryKb());
  if (line != "complete") {
    std::fprintf(stderr, "downloads_bench: our transfer failed\n");
    std::exit(1);
  }
  double seconds = Seconds(Clock::now() - start);
  Measure m = Finish(*child, start, "our transfer", peak_kb);
  m.sync_seconds = m.seconds - seconds;
  m.seconds = seconds;
  return m;
}

void PrintRow(const char* who, const Measure& m, double mib) {
  std::printf("  %-6s %8.1f MiB/s %8.3f s CPU %8.1f MiB peak", who, mib / m.seconds, m.cpu_seconds,
              m.peak_mib);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--fetch") return Fetch(argv[2], argv[4]);
#if !defined(__OPTIMIZE__)
  std::printf("WARNING: built without optimisation; figures are meaningless\n");
#endif
#if !defined(NDEBUG)
  std::printf("WARNING: built with assertions on\n");
#endif
  std::string workload = Flag(argc, argv, "workload", "all");
  const int64_t size_mib = std::atoll(Flag(argc, argv, "size-mib", "256").c_str());
  const int runs = std::max(1, std::atoi(Flag(argc, argv, "runs", "3").c_str()));
  const int64_t throttle_mib = std::atoll(Flag(argc, argv, "throttle-mib", "64").c_str());
  std::string self = platform::ModulePath();

  fs::path root = fs::temp_directory_path() /
                  ("vellum-downloads-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(root / "store");
  const std::string big = (root / "store" / "big.vellum").string();
  const std::string small = (root / "store" / "small.vellum").string();
  WriteContainer(big, size_mib << 20);
  WriteContainer(small, (size_mib << 20) / 16);

  platform::ProcessOptions piped;
  piped.capture_output = true;
  piped.pipe_input = true;
  auto store = platform::Process::Start(
      {VELLUM_STORE_PROGRAM, "--root", (root / "store").string(), "--port", "0", "--until-input-ends"},
      piped);
  auto port_line = store ? store->ReadLine(platform::ProcessStream::kOutput, 10000) : std::nullopt;
  if (!port_line || port_line->rfind("port ", 0) != 0) {
    std::fprintf(stderr, "downloads_bench: the store did not start\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + port_line->substr(5);
  auto version = platform::Process::Start({"curl", "--version"}, piped);
  std::string curl_version =
      version ? version->ReadLine(platform::ProcessStream::kOutput, 5000).value_or("?") : "?";
  if (version) version->Wait(5000);
  std::printf("machine: %u hardware threads; reference: %s\n", std::thread::hardware_concurrency(),
              curl_version.c_str());
  std::printf("book: %lld MiB over loopback from vellum-store; median of %d runs\n",
              static_cast<long long>(size_mib), runs);

  for (const char* name : {"loopback", "throttled"}) {
    if (workload != "all" && workload != name) continue;
    std::string plan = std::string(name) == "throttled"
                           ? "throttle=" + std::to_string(throttle_mib << 20)
                           : "";
    for (const char* book : {"big", "small"}) {
      if (common::HttpFetchText(base + "/control/fault?book=" + book + "&" + plan) != "OK") {
        std::fprintf(stderr, "downloads_bench: the store refused the fault plan\n");
        return 1;
      }
    }
    std::vector<Measure> curl, ours;
    for (int i = 0; i < runs; ++i) {
      curl.push_back(RunCurl(base + "/books/big.vellum", (root / "curl.out").string()));
      ours.push_back(RunOurs(self, base + "/books/big.vellum", (root / "ours").string()));
      std::string partial = downloads::BookTransfer::PartialPath((root / "ours").string(), kBookId);
      if (!SameFile(partial, big) || !SameFile((root / "curl.out").string(), big)) {
        std::fprintf(stderr, "downloads_bench: a download differs from the container\n");
        return 1;
      }
    }
    Measure small_ours = RunOurs(self, base + "/books/small.vellum", (root / "ours").string());
    Measure c = Median(curl), o = Median(ours);
    double mib = static_cast<double>(size_mib);
    std::printf("\n%s%s:\n", name,
                plan.empty() ? "" : (" (" + std::to_string(throttle_mib) + " MiB/s per connection)").c_str());
    PrintRow("curl", c, mib);
    std::printf("\n");
    PrintRow("ours", o, mib);
    std::printf("   + %.3f s sync\n", o.sync_seconds);
    std::printf("  ours/curl: throughput %.2fx, CPU %.2fx, peak memory %.2fx\n",
                c.seconds / o.seconds, o.cpu_seconds / c.cpu_seconds, o.peak_mib / c.peak_mib);
    std::printf("  our peak memory for a %lld MiB book: %.1f MiB (%.1f MiB for %lld MiB)\n",
                static_cast<long long>(size_mib / 16), small_ours.peak_mib, o.peak_mib,
                static_cast<long long>(size_mib));
  }

  store->CloseInput();
  store->Wait(10000);
  fs::remove_all(root);
  return 0;
}
