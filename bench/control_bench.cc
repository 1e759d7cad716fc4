// SPDX-License-Identifier: MIT
// The control's reader download (five parts in parallel, then the CRC-32 and
// signature checks and the write) against the curl command-line tool fetching
// the same setup from the test store (vellum-store) in the same run, each as
// a process of its own so that its CPU time and peak memory are its own.
// Workloads, chosen with --workload=NAME (default: all):
//   loopback   as fast as the store serves, a --size-mib setup (128)
//   throttled  the store limits each connection to --throttle-kib KiB/s
//              (1024), a --throttled-mib setup (8)
// Other flags: --runs=N (3; the median is shown).
// Each workload prints time, CPU time and peak memory of both, with
// ours/curl ratios (speed above 1.00 is faster, CPU and memory below 1.00 is
// leaner).
//
// Internal mode (run by the bench itself): --fetch URL --local PATH.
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
#include "control/reader_downloader.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/prompt.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Flag(int argc, char** argv, const std::string& name, const std::string& fallback) {
  std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return argv[i] + prefix.size();
  return fallback;
}

// Child mode: download as the control does, polling its progress the way the
// progress dialog does (more often, so the figure is not rounded up to 100 ms).
int Fetch(const std::string& url, const std::string& local) {
  platform::TerminalPrompter prompter;
  control::ReaderDownloader downloader(url, local, &prompter, platform::UserLanguage::kEnglish);
  downloader.Probe();
  downloader.StartParts();
  if (downloader.total_length() == 0) return 1;
  Clock::time_point start = Clock::now(), last_poll = start;
  for (;;) {
    last_poll = Clock::now();
    if (downloader.Progress() == -1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The last poll is the one that checks and writes the file.
  std::fprintf(stderr, "    (ours: parts complete after %.3f s, checks and write %.3f s)\n",
               Seconds(last_poll - start), Seconds(Clock::now() - last_poll));
  return downloader.written() ? 0 : 1;
}

void WriteRandomFile(const std::string& path, int64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(20261213);
  std::vector<uint64_t> chunk(1 << 17);
  for (int64_t left = size; left > 0;) {
    for (uint64_t& v : chunk) v = random();
    auto n = std::min<int64_t>(left, static_cast<int64_t>(chunk.size() * 8));
    out.write(reinterpret_cast<const char*>(chunk.data()), n);
    left -= n;
  }
}

struct Measure {
  double seconds = 0;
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
  return {mid(&Measure::seconds), mid(&Measure::cpu_seconds), mid(&Measure::peak_mib)};
}

// Runs `argv` to its end, sampling its peak memory every 5 ms.
Measure Run(const std::vector<std::string>& argv, const char* what) {
  Clock::time_point start = Clock::now();
  auto child = platform::Process::Start(argv);
  if (!child) {
    std::fprintf(stderr, "control_bench: cannot run %s\n", what);
    std::exit(1);
  }
  int64_t peak_kb = 0;
  std::optional<platform::ProcessExit> exit;
  while (!(exit = child->Wait(5))) peak_kb = std::max(peak_kb, child->PeakMemoryKb().value_or(0));
  Measure m;
  m.seconds = Seconds(Clock::now() - start);
  if (exit->signaled || exit->code != 0) {
    std::fprintf(stderr, "control_bench: %s failed\n", what);
    std::exit(1);
  }
  m.cpu_seconds = child->usage().user_seconds + child->usage().system_seconds;
  m.peak_mib = static_cast<double>(peak_kb) / 1024.0;
  return m;
}

bool SameBytes(const std::string& a, const std::string& b, bool zeroed_trailer) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::string p((std::istreambuf_iterator<char>(x)), {}), q((std::istreambuf_iterator<char>(y)), {});
  if (zeroed_trailer && q.size() >= 4) q[q.size() - 4] = 0;
  return p == q;
}

void PrintRow(const char* who, const Measure& m, double mib) {
  std::printf("  %-6s %8.3f s %8.2f MiB/s %8.3f s CPU %8.1f MiB peak\n", who, m.seconds,
              mib / m.seconds, m.cpu_seconds, m.peak_mib);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--fetch") return Fetch(argv[2], argv[4]);
#if !defined(__OPTIMIZE__)
  std::printf("WARNING: built without optimisation; figures are meaningless\n");
#endif
  std::string workload = Flag(argc, argv, "workload", "all");
  const int64_t size_mib = std::atoll(Flag(argc, argv, "size-mib", "128").c_str());
  const int64_t throttled_mib = std::atoll(Flag(argc, argv, "throttled-mib", "8").c_str());
  const int64_t throttle_kib = std::atoll(Flag(argc, argv, "throttle-kib", "1024").c_str());
  const int runs = std::max(1, std::atoi(Flag(argc, argv, "runs", "3").c_str()));
  const std::string self = platform::ModulePath();

  fs::path root = fs::temp_directory_path() /
                  ("vellum-control-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(root / "store");
  fs::create_directories(root / "home");
  // The downloader reads the store hosts from the installation's profile:
  // the default one names 127.0.0.1, where the store listens.
  setenv("VELLUM_HOME", (root / "home").c_str(), 1);

  platform::ProcessOptions piped;
  piped.capture_output = true;
  piped.pipe_input = true;
  auto store = platform::Process::Start(
      {VELLUM_STORE_PROGRAM, "--root", (root / "store").string(), "--port", "0",
       "--signing-key", VELLUM_SIGNING_KEY, "--until-input-ends"},
      piped);
  auto port_line = store ? store->ReadLine(platform::ProcessStream::kOutput, 10000) : std::nullopt;
  if (!port_line || port_line->rfind("port ", 0) != 0) {
    std::fprintf(stderr, "control_bench: the store did not start\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + port_line->substr(5);
  auto version = platform::Process::Start({"curl", "--version"}, piped);
  std::string curl_version =
      version ? version->ReadLine(platform::ProcessStream::kOutput, 5000).value_or("?") : "?";
  if (version) version->Wait(5000);
  std::printf("machine: %u hardware threads; reference: %s\n", std::thread::hardware_concurrency(),
              curl_version.c_str());
  std::printf("reader setup from vellum-store over loopback; median of %d runs\n", runs);

  for (const char* name : {"loopback", "throttled"}) {
    if (workload != "all" && workload != name) continue;
    const bool throttled = std::string(name) == "throttled";
    const int64_t mib = throttled ? throttled_mib : size_mib;
    const std::string file = std::string(name) + ".exe";
    WriteRandomFile((root / "store" / file).string(), mib << 20);
    std::string plan = throttled ? "throttle=" + std::to_string(throttle_kib << 10) : "";
    if (common::HttpFetchText(base + "/control/fault?book=" + name + "&" + plan) != "OK") {
      std::fprintf(stderr, "control_bench: the store refused the fault plan\n");
      return 1;
    }
    const std::string url = base + "/setup/" + file;
    const std::string curl_out = (root / "curl.out").string();
    const std::string ours_out = (root / "VelReader.exe").string();
    std::vector<Measure> curl, ours;
    for (int i = 0; i < runs; ++i) {
      fs::remove(curl_out);
      fs::remove(ours_out);
      curl.push_back(Run({"curl", "-s", "-f", "-o", curl_out, url}, "curl"));
      ours.push_back(Run({self, "--fetch", url, "--local", ours_out}, "our download"));
      if (!SameBytes(ours_out, curl_out, /*zeroed_trailer=*/true)) {
        std::fprintf(stderr, "control_bench: the downloads differ\n");
        return 1;
      }
    }
    Measure c = Median(curl), o = Median(ours);
    std::printf("\n%s: %lld MiB%s\n", name, static_cast<long long>(mib),
                throttled ? (", " + std::to_string(throttle_kib) + " KiB/s per connection").c_str()
                          : "");
    PrintRow("curl", c, static_cast<double>(mib));
    PrintRow("ours", o, static_cast<double>(mib));
    std::printf("  ours/curl: speed %.2fx, CPU %.2fx, peak memory %.2fx\n", c.seconds / o.seconds,
                o.cpu_seconds / c.cpu_seconds, o.peak_mib / c.peak_mib);
  }

  store->CloseInput();
  store->Wait(10000);
  fs::remove_all(root);
  return 0;
}
