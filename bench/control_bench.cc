// SPDX-License-Identifier: MIT
// The control's reader download (five parts in parallel, hashed and written as
// they arrive, then the CRC-32 and signature checks and the commit) against
// the curl command-line tool fetching the same setup from the test store
// (vellum-store) in the same run, each as a process of its own so that its
// CPU time and peak memory are its own.
// Workloads, chosen with --workload=NAME (default: all):
//   loopback   as fast as the store serves, a --size-mib setup (128)
//   throttled  the store limits each connection to --throttle-kib KiB/s
//              (1024), a --throttled-mib setup (8)
// Other flags: --runs=N (3; the median is shown).
// Each workload prints time, CPU time and peak memory of both, with
// ours/curl ratios (speed above 1.00 is faster, CPU and memory below 1.00 is
// leaner), and each of our runs its stages: the probe (length, ranges,
// signature), making the file and starting the parts, the parts, and the
// checks with the rename. curl checks nothing and writes its file as it comes;
// ours also computes the CRC-32 and every chunk's SHA-256 and verifies the
// signature; neither waits for the disk. On loopback a second reference does
// the same check's work: curl, then OpenSSL's SHA-256 (as ours uses) over the
// file it wrote; its peak memory is not sampled (the shell's children).
//
// Internal mode (run by the bench itself): --fetch URL --local PATH --poll-ms N.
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
#include "control/reader_downloader.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/prompt.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::RunCost;
using bench::Seconds;

// Child mode: download as the control does, polling its progress the way the
// progress dialog does but every `poll` instead of every 100 ms, so that the
// figure is the download's and not the timer's, and print each stage's time.
int Fetch(const std::string& url, const std::string& local, std::chrono::milliseconds poll) {
  platform::TerminalPrompter prompter;
  control::ReaderDownloader downloader(url, local, &prompter, platform::UserLanguage::kEnglish);
  const Clock::time_point probe = Clock::now();
  downloader.Probe();
  const Clock::time_point parts = Clock::now();
  downloader.StartParts();
  if (downloader.total_length() == 0) return 1;
  const Clock::time_point receive = Clock::now();
  Clock::time_point last_poll = receive;
  for (;;) {
    last_poll = Clock::now();
    if (downloader.Progress() == -1) break;
    std::this_thread::sleep_for(poll);
  }
  // The last poll is the one that checks and writes the file.
  std::fprintf(stderr,
               "    (ours: probe %.3f s, file and threads %.3f s, parts %.3f s, checks and "
               "write %.3f s)\n",
               Seconds(parts - probe), Seconds(receive - parts), Seconds(last_poll - receive),
               Seconds(Clock::now() - last_poll));
  return downloader.written() ? 0 : 1;
}

bool SameBytes(const std::string& a, const std::string& b, bool zeroed_trailer) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::string p((std::istreambuf_iterator<char>(x)), {}), q((std::istreambuf_iterator<char>(y)), {});
  if (zeroed_trailer && q.size() >= 4) q[q.size() - 4] = 0;
  return p == q;
}

void PrintRow(const char* who, const RunCost& m, double mib) {
  std::printf("  %-10s %8.3f s %8.2f MiB/s %8.3f s CPU %8.1f MiB peak\n", who, m.seconds,
              mib / m.seconds, m.cpu_seconds, m.peak_mib);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--fetch")
    return Fetch(argv[2], argv[4], std::chrono::milliseconds(std::atoi(argv[6])));
#if !defined(__OPTIMIZE__)
  std::printf("WARNING: built without optimisation; figures are meaningless\n");
#endif
  std::string workload = bench::Flag(argc, argv, "workload", "all");
  const int64_t size_mib = std::atoll(bench::Flag(argc, argv, "size-mib", "128").c_str());
  const int64_t throttled_mib = std::atoll(bench::Flag(argc, argv, "throttled-mib", "8").c_str());
  const int64_t throttle_kib = std::atoll(bench::Flag(argc, argv, "throttle-kib", "1024").c_str());
  const int runs = std::max(1, std::atoi(bench::Flag(argc, argv, "runs", "3").c_str()));
  const std::string self = platform::ModulePath();

  fs::path root = fs::temp_directory_path() /
                  ("vellum-control-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(root / "store");
  fs::create_directories(root / "home");
  // The downloader reads the store hosts from the installation's profile:
  // the default one names 127.0.0.1, where the store listens.
  setenv("VELLUM_HOME", (root / "home").c_str(), 1);

  auto store = bench::StartStore((root / "store").string(), {"--signing-key", VELLUM_SIGNING_KEY});
  bench::PrintMachine();
  std::printf("reader setup from vellum-store over loopback; median of %d runs\n", runs);

  for (const char* name : {"loopback", "throttled"}) {
    if (workload != "all" && workload != name) continue;
    const bool throttled = std::string(name) == "throttled";
    const int64_t mib = throttled ? throttled_mib : size_mib;
    const std::string file = std::string(name) + ".exe";
    {
      std::ofstream out(root / "store" / file, std::ios::binary | std::ios::trunc);
      bench::WriteRandomBytes(out, mib << 20);
    }
    std::string plan = throttled ? "throttle=" + std::to_string(throttle_kib << 10) : "";
    if (!store->SetFault(name, plan)) bench::Fail("the store refused the fault plan");
    const std::string url = store->Url("/setup/" + file);
    const std::string curl_out = (root / "curl.out").string();
    const std::string ours_out = (root / "VelReader.exe").string();
    // The store builds a setup (trailer, signature) at its first request:
    // asking for the signature once keeps that out of the first run.
    bench::RunCurl({{url + ".sig", curl_out}});
    std::vector<RunCost> curl, checked, ours;
    for (int i = 0; i < runs; ++i) {
      fs::remove(curl_out);
      fs::remove(ours_out);
      if (!throttled) {
        checked.push_back(bench::RunToEnd(
            {"sh", "-c", "curl -s -f -o \"$1\" \"$2\" && openssl dgst -sha256 \"$1\" >/dev/null", "sh",
             curl_out, url},
            "curl and openssl"));
        fs::remove(curl_out);
      }
      curl.push_back(bench::RunCurl({{url, curl_out}}));
      // A fine poll on loopback, where a run lasts a few tenths of a second; a
      // throttled run lasts seconds, and a 1 ms poll would cost CPU of its own.
      ours.push_back(bench::RunToEnd(
          {self, "--fetch", url, "--local", ours_out, "--poll-ms", throttled ? "10" : "1"},
          "our download"));
      if (!SameBytes(ours_out, curl_out, /*zeroed_trailer=*/true))
        bench::Fail("the downloads differ");
    }
    RunCost c = bench::Median(curl), o = bench::Median(ours);
    std::printf("\n%s: %lld MiB%s\n", name, static_cast<long long>(mib),
                throttled ? (", " + std::to_string(throttle_kib) + " KiB/s per connection").c_str()
                          : "");
    PrintRow("curl", c, static_cast<double>(mib));
    if (!checked.empty()) {
      const RunCost k = bench::Median(checked);
      std::printf("  %-10s %8.3f s %8.2f MiB/s %8.3f s CPU\n", "curl+check", k.seconds,
                  static_cast<double>(mib) / k.seconds, k.cpu_seconds);
    }
    PrintRow("ours", o, static_cast<double>(mib));
    std::printf("  ours/curl: speed %.2fx, CPU %.2fx, peak memory %.2fx\n", c.seconds / o.seconds,
                o.cpu_seconds / c.cpu_seconds, o.peak_mib / c.peak_mib);
    if (!checked.empty()) {
      const RunCost k = bench::Median(checked);
      std::printf("  ours/(curl+check): speed %.2fx, CPU %.2fx\n", k.seconds / o.seconds,
                  o.cpu_seconds / k.cpu_seconds);
    }
  }

  store.reset();
  fs::remove_all(root);
  return 0;
}
