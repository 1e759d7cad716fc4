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

#include "bench/download_bench_support.h"
#include "downloads/book_transfer.h"
#include "platform/process.h"
#include "platform/module.h"
#include "tools/book_packer.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::RunCost;
using std::chrono::milliseconds;

constexpr char kBookId[] = "bench-book";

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
  bench::WriteRandomBytes(out, size - static_cast<int64_t>(header.size()));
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

// Our time runs until the transfer says the container is complete; the
// sync after it is a figure of its own.
struct OurCost {
  RunCost run;
  double sync_seconds = 0;
};

OurCost Median(const std::vector<OurCost>& runs) {
  std::vector<RunCost> costs;
  std::vector<double> syncs;
  for (const OurCost& o : runs) {
    costs.push_back(o.run);
    syncs.push_back(o.sync_seconds);
  }
  std::sort(syncs.begin(), syncs.end());
  return {bench::Median(costs), syncs[syncs.size() / 2]};
}

OurCost RunOurs(const std::string& self, const std::string& url, const std::string& folder) {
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
  if (line != "complete") bench::Fail("our transfer failed");
  double seconds = bench::Seconds(Clock::now() - start);
  OurCost o{bench::WaitForEnd(*child, start, "our transfer", peak_kb), 0};
  o.sync_seconds = o.run.seconds - seconds;
  o.run.seconds = seconds;
  return o;
}

void PrintRow(const char* who, const RunCost& m, double mib) {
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
  std::string workload = bench::Flag(argc, argv, "workload", "all");
  const int64_t size_mib = std::atoll(bench::Flag(argc, argv, "size-mib", "256").c_str());
  const int runs = std::max(1, std::atoi(bench::Flag(argc, argv, "runs", "3").c_str()));
  const int64_t throttle_mib = std::atoll(bench::Flag(argc, argv, "throttle-mib", "64").c_str());
  std::string self = platform::ModulePath();

  fs::path root = fs::temp_directory_path() /
                  ("vellum-downloads-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(root / "store");
  const std::string big = (root / "store" / "big.vellum").string();
  const std::string small = (root / "store" / "small.vellum").string();
  WriteContainer(big, size_mib << 20);
  WriteContainer(small, (size_mib << 20) / 16);

  auto store = bench::StartStore((root / "store").string(), {});
  const std::string base = store->Url("");
  bench::PrintMachine();
  std::printf("book: %lld MiB over loopback from vellum-store; median of %d runs\n",
              static_cast<long long>(size_mib), runs);

  for (const char* name : {"loopback", "throttled"}) {
    if (workload != "all" && workload != name) continue;
    std::string plan = std::string(name) == "throttled"
                           ? "throttle=" + std::to_string(throttle_mib << 20)
                           : "";
    for (const char* book : {"big", "small"})
      if (!store->SetFault(book, plan)) bench::Fail("the store refused the fault plan");
    std::vector<RunCost> curl;
    std::vector<OurCost> ours;
    for (int i = 0; i < runs; ++i) {
      fs::remove(root / "curl.out");
      curl.push_back(bench::RunCurl({{base + "/books/big.vellum", (root / "curl.out").string()}}));
      ours.push_back(RunOurs(self, base + "/books/big.vellum", (root / "ours").string()));
      std::string partial = downloads::BookTransfer::PartialPath((root / "ours").string(), kBookId);
      if (!SameFile(partial, big) || !SameFile((root / "curl.out").string(), big))
        bench::Fail("a download differs from the container");
    }
    OurCost small_ours = RunOurs(self, base + "/books/small.vellum", (root / "ours").string());
    RunCost c = bench::Median(curl);
    OurCost o = Median(ours);
    double mib = static_cast<double>(size_mib);
    std::printf("\n%s%s:\n", name,
                plan.empty() ? "" : (" (" + std::to_string(throttle_mib) + " MiB/s per connection)").c_str());
    PrintRow("curl", c, mib);
    std::printf("\n");
    PrintRow("ours", o.run, mib);
    std::printf("   + %.3f s sync\n", o.sync_seconds);
    std::printf("  ours/curl: throughput %.2fx, CPU %.2fx, peak memory %.2fx\n",
                c.seconds / o.run.seconds, o.run.cpu_seconds / c.cpu_seconds,
                o.run.peak_mib / c.peak_mib);
    std::printf("  our peak memory for a %lld MiB book: %.1f MiB (%.1f MiB for %lld MiB)\n",
                static_cast<long long>(size_mib / 16), small_ours.run.peak_mib, o.run.peak_mib,
                static_cast<long long>(size_mib));
  }

  store.reset();
  fs::remove_all(root);
  return 0;
}
