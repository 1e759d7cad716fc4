// SPDX-License-Identifier: MIT
// VelReader's book service under load, and its start.
//
//   start   VelReader started as the shelf starts it ("uid*path"), timed from
//           the process's start until its command server answers "do=onTest"
//           (polled every millisecond); reference: the same program started
//           with "exit", which ends before doing anything. 20 starts each;
//           median and 90th percentile.
//   small   a 4 KB page file of a book, served by the reader from the open
//           container ("/1/<id>/<file>") against civetweb serving the same
//           file from a folder, in the same process and run
//   large   a 50 MB file, likewise
// wrk drives each server with "Connection: close" (the reader's server answers
// one request per connection): 16 connections for the small file, 4 for the
// large one. Prints requests/s, p99 latency and the growth of the process's
// resident memory while each server ran, and the ratio to civetweb: above
// 1.00 means more requests/s, below 1.00 a lower p99.
// Flags: --workload=start|small|large (repeatable; default all), --seconds=N
// per wrk run (default 5).
#include <civetweb.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/wrk_run.h"
#include "cmdserver/access_key.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "reader/reader_service.h"
#include "tools/book_packer.h"

namespace {

namespace fs = std::filesystem;

constexpr char kBookId[] = "BENCH-1";
constexpr size_t kLargeBytes = 50u << 20;

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The largest growth of resident memory over `before` while `work` runs.
template <typename Work>
long PeakGrowthKb(Work work) {
  long before = ResidentKb();
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), ResidentKb());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  work();
  done = true;
  sampler.join();
  return peak - before;
}

void Compare(const char* name, const std::string& ours_target, uint16_t ours,
             const std::string& civet_target, uint16_t civet, int connections, int seconds,
             const fs::path& scratch) {
  bench::WrkResult a, b;
  // A 50 MB answer takes seconds on a busy machine: it counts, it is no time-out.
  constexpr int kTimeoutSeconds = 30;
  long a_kb = PeakGrowthKb(
      [&] { a = bench::RunWrk(ours, ours_target, connections, seconds, scratch, kTimeoutSeconds); });
  long b_kb = PeakGrowthKb([&] {
    b = bench::RunWrk(civet, civet_target, connections, seconds, scratch, kTimeoutSeconds);
  });
  std::printf("%-6s reader   %9.0f req/s  p99 %8.2f ms  memory +%ld KB  (%ld requests) %s\n", name,
              a.requests_per_second, a.p99_ms, a_kb, a.requests, a.problems.c_str());
  std::printf("%-6s civetweb %9.0f req/s  p99 %8.2f ms  memory +%ld KB  (%ld requests) %s\n", name,
              b.requests_per_second, b.p99_ms, b_kb, b.requests, b.problems.c_str());
  if (b.requests_per_second > 0 && b.p99_ms > 0) {
    std::printf("%-6s ratio    requests/s %.2f, p99 %.2f\n", name,
                a.requests_per_second / b.requests_per_second, a.p99_ms / b.p99_ms);
  }
  std::fflush(stdout);
}

// Milliseconds from the start of `arguments` until the reader's server on
// `port` answers the self-test; with `wait_for_test` false, until it ends.
double TimeStart(const std::vector<std::string>& arguments, uint16_t port, bool wait_for_test,
                 const std::vector<std::string>& environment) {
  platform::ProcessOptions options;
  options.environment = environment;
  options.capture_output = true;
  // The self-test carries the run's secret, which the reader writes to its
  // key file once its server runs.
  const std::string key_file = cmdserver::AccessKeyFilePath("VelReader");
  std::remove(key_file.c_str());
  auto begin = std::chrono::steady_clock::now();
  auto process = platform::Process::Start(arguments, options);
  if (!process) return -1;
  if (!wait_for_test) {
    process->Wait(10000);
  } else {
    for (int i = 0; i < 10000; ++i) {
      std::string key = platform::ReadWholeFile(key_file).value_or("");
      if (key.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      std::string request = "GET /?do=onTest&vkey=" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                            std::to_string(port) + "\r\n\r\n";
      int error = 0;
      platform::Socket s = platform::Socket::Connect({platform::kLoopbackAddress, port}, &error);
      if (s.valid() && s.Send(request.data(), request.size()).bytes == request.size()) {
        std::string answer;
        char buffer[256];
        for (;;) {
          platform::IoResult r = s.Receive(buffer, sizeof buffer);
          if (r.status != platform::IoStatus::kOk) break;
          answer.append(buffer, r.bytes);
        }
        if (answer.ends_with("\r\n\r\nOK")) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    process->Signal(platform::ProcessSignal::kTerminate);
    process->Wait(10000);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
      .count();
}

void StartWorkload(const fs::path& scratch, const fs::path& book, const std::string& program) {
  uint16_t port = static_cast<uint16_t>(31000 + getpid() % 1000 * 2);
  std::vector<std::string> environment = {"VELLUM_HOME=" + (scratch / "home").string(),
                                          "VELLUM_READER_FIRST_PORT=" + std::to_string(port)};
  std::vector<double> reader, floor;
  for (int i = 0; i < 20; ++i) {
    reader.push_back(TimeStart({program, "BENCH*" + book.string()}, port, true, environment));
    floor.push_back(TimeStart({program, "exit"}, port, false, environment));
  }
  std::sort(reader.begin(), reader.end());
  std::sort(floor.begin(), floor.end());
  std::printf("start  reader   median %6.1f ms  p90 %6.1f ms (start to self-test answer)\n",
              reader[10], reader[18]);
  std::printf("start  exit     median %6.1f ms  p90 %6.1f ms (process start and end)\n",
              floor[10], floor[18]);
  std::printf("start  ratio    median %.2f; goal: reader median under 100 ms\n",
              reader[10] / floor[10]);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> workloads;
  int seconds = 5;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("--workload=")) {
      workloads.push_back(arg.substr(11));
    } else if (arg.starts_with("--seconds=")) {
      seconds = std::max(1, std::atoi(arg.c_str() + 10));
    } else {
      std::fprintf(stderr, "unknown argument %s (see the top of reader_bench.cc)\n", arg.c_str());
      return 2;
    }
  }
  if (workloads.empty()) workloads = {"start", "small", "large"};

  fs::path scratch = fs::temp_directory_path() / ("vellum-reader-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch / "home");
  fs::create_directories(scratch / "folder" / "Pages");

  // One book, and the same files in a folder for civetweb.
  tools::BookPackage book;
  book.id = kBookId;
  book.contents_src = "Contents.xml";
  tools::PackedBookInfo info;
  info.language = "en";
  info.title = "Bench";
  book.bookinfos.push_back(info);
  book.files.push_back({"Contents.xml", "<Contents><content name=\"Pages\\p001.txt\"/></Contents>"});
  std::string small(4096, 'p'), large(kLargeBytes, 'L');
  for (size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>('a' + i / 4096 % 26);
  book.files.push_back({"Pages\\p001.txt", small});
  book.files.push_back({"Pages\\large.bin", large});
  fs::path container = scratch / "bench.vellum";
  std::ofstream(container, std::ios::binary) << tools::PackBook(book);
  std::ofstream(scratch / "folder" / "Pages" / "p001.txt", std::ios::binary) << small;
  std::ofstream(scratch / "folder" / "Pages" / "large.bin", std::ios::binary) << large;
  large.clear();
  large.shrink_to_fit();

  std::printf("machine: %u hardware threads; reference: civetweb %s, 16 worker threads, "
              "keep-alive off\n", std::thread::hardware_concurrency(), CIVETWEB_VERSION);
  std::fflush(stdout);

  setenv("VELLUM_HOME", (scratch / "home").c_str(), 1);
  reader::ReaderService service({(scratch / "home").string() + "/", {}, nullptr});
  uint16_t first_port = static_cast<uint16_t>(33000 + getpid() % 1000 * 2);
  if (!service.StartServer((scratch / "home" / "books").string(), first_port) ||
      service.OpenAnswer(container.string(), "", false).find("<ErrorCode>0<") ==
          std::string::npos) {
    std::fprintf(stderr, "the reader's service did not start\n");
    return 1;
  }
  uint16_t ours = static_cast<uint16_t>(service.port());

  mg_init_library(0);
  std::string root = (scratch / "folder").string();
  const char* options[] = {"listening_ports", "127.0.0.1:0", "num_threads", "16",
                           "enable_keep_alive", "no", "document_root", root.c_str(), nullptr};
  mg_callbacks callbacks{};
  mg_context* civet = mg_start(&callbacks, nullptr, options);
  if (!civet) {
    std::fprintf(stderr, "civetweb did not start\n");
    return 1;
  }
  mg_server_port civet_port{};
  mg_get_server_ports(civet, 1, &civet_port);
  uint16_t theirs = static_cast<uint16_t>(civet_port.port);

  std::string prefix = std::string("/1/") + kBookId;
  for (const std::string& w : workloads) {
    if (w == "start") {
      StartWorkload(scratch, container, VELLUM_READER_PROGRAM);
    } else if (w == "small") {
      Compare("small", prefix + "/Pages/p001.txt", ours, "/Pages/p001.txt", theirs, 16, seconds,
              scratch);
    } else if (w == "large") {
      Compare("large", prefix + "/Pages/large.bin", ours, "/Pages/large.bin", theirs, 4, seconds,
              scratch);
    } else {
      std::fprintf(stderr, "unknown workload %s\n", w.c_str());
    }
  }
  mg_stop(civet);
  mg_exit_library();
  fs::remove_all(scratch);
  return 0;
}
