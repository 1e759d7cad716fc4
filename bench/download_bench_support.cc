// SPDX-License-Identifier: MIT
#include "bench/download_bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#include "platform/module.h"

namespace bench {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Flag(int argc, char** argv, const std::string& name, const std::string& fallback) {
  std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return argv[i] + prefix.size();
  return fallback;
}

void Fail(const std::string& message) {
  std::string self = platform::ModulePath();
  std::fprintf(stderr, "%s: %s\n", self.substr(self.rfind('/') + 1).c_str(), message.c_str());
  std::exit(1);
}

RunCost Median(const std::vector<RunCost>& runs) {
  auto mid = [&](double RunCost::*field) {
    std::vector<double> v;
    for (const RunCost& run : runs) v.push_back(run.*field);
    std::sort(v.begin(), v.end());
    // Each field is sorted on its own, so the result can mix figures from different runs. With an
    // even count this takes the upper middle: for 4 runs, index 2.
    return v[v.size() / 2];
  };
  return {mid(&RunCost::seconds), mid(&RunCost::cpu_seconds), mid(&RunCost::peak_mib)};
}

RunCost WaitForEnd(platform::Process& child, Clock::time_point start, const std::string& what,
                   int64_t peak_kb) {
  std::optional<platform::ProcessExit> exit;
  while (!(exit = child.Wait(5))) peak_kb = std::max(peak_kb, child.PeakMemoryKb().value_or(0));
  RunCost cost;
  cost.seconds = Seconds(Clock::now() - start);
  // The elapsed time is taken before this check, so a failed run still ends the bench rather than
  // returning a cost.
  if (exit->signaled || exit->code != 0) Fail(what + " failed");
  cost.cpu_seconds = child.usage().user_seconds + child.usage().system_seconds;
  cost.peak_mib = static_cast<double>(peak_kb) / 1024.0;
  return cost;
}

RunCost RunToEnd(const std::vector<std::string>& argv, const std::string& what) {
  Clock::time_point start = Clock::now();
  auto child = platform::Process::Start(argv);
  if (!child) Fail("cannot run " + what);
  // `start` is taken before the launch, so process start-up counts in the run's seconds.
  return WaitForEnd(*child, start, what);
}

RunCost RunCurl(const std::vector<std::pair<std::string, std::string>>& fetches) {
  std::vector<std::string> argv = {"curl", "-s", "-f"};
  // Each pair adds "-o file address", and curl matches each -o with the URL after it. Because of
  // -f, an HTTP error gives a nonzero exit, which WaitForEnd turns into Fail.
  for (const auto& [address, file] : fetches) argv.insert(argv.end(), {"-o", file, address});
  return RunToEnd(argv, "curl");
}

void PrintMachine() {
  platform::ProcessOptions piped;
  piped.capture_output = true;
  auto version = platform::Process::Start({"curl", "--version"}, piped);
  std::string curl_version =
      version ? version->ReadLine(platform::ProcessStream::kOutput, 5000).value_or("?") : "?";
  if (version) version->Wait(5000);
  std::printf("machine: %u hardware threads; reference: %s\n", std::thread::hardware_concurrency(),
              curl_version.c_str());
}

std::unique_ptr<store::testing::StoreProcess> StartStore(const std::string& folder,
                                                         const std::vector<std::string>& args) {
  auto store = store::testing::StoreProcess::Start(folder, args);
  if (!store) Fail("the store did not start");
  return store;
}

void WriteRandomBytes(std::ostream& out, int64_t size,
                      const std::function<void(std::string_view)>& observe) {
  // The fixed seed makes the bytes identical in every run.
  std::mt19937_64 random(20261213);
  std::vector<uint64_t> chunk(1 << 17);
  for (int64_t left = size; left > 0;) {
    for (uint64_t& v : chunk) v = random();
    // The chunk holds 1<<17 words, which is 1 MiB. For example, 2.5 MiB is written as 1 MiB, 1
    // MiB, then 0.5 MiB. A size of 0 or less writes nothing.
    auto n = std::min<int64_t>(left, static_cast<int64_t>(chunk.size() * 8));
    std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(n));
    out.write(bytes.data(), n);
    if (observe) observe(bytes);
    left -= n;
  }
}

}  // namespace bench
