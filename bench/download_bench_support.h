// SPDX-License-Identifier: MIT
// What the download benchmarks share: their flags, the test store they fetch
// from, and the measure of one program run as a process of its own (so its
// time, CPU time and peak memory are its own), the curl command-line tool
// among them as the reference. Failures end the bench with a message: a
// figure measured on a broken run would mislead.
#ifndef VELLUM_BENCH_DOWNLOAD_BENCH_SUPPORT_H_
#define VELLUM_BENCH_DOWNLOAD_BENCH_SUPPORT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "tools/store/testing/store_process.h"

namespace bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);

// The value of --name=value on the command line, or `fallback`.
std::string Flag(int argc, char** argv, const std::string& name, const std::string& fallback);

// Prints a message naming the bench and ends it.
[[noreturn]] void Fail(const std::string& message);

// What one run of a program cost.
struct RunCost {
  double seconds = 0;
  double cpu_seconds = 0;
  double peak_mib = 0;
};

// Each figure's median over `runs` (not empty).
RunCost Median(const std::vector<RunCost>& runs);

// Waits for `child`, started at `start`, to end, sampling its peak memory
// every 5 ms from `peak_kb` on; fails the bench unless it ends with code 0.
RunCost WaitForEnd(platform::Process& child, Clock::time_point start, const std::string& what,
                   int64_t peak_kb = 0);

// Starts `argv` and waits for its end.
RunCost RunToEnd(const std::vector<std::string>& argv, const std::string& what);

// The reference: one curl run fetching each address into its file, one
// after the other over one connection where it can ({address, file} pairs).
RunCost RunCurl(const std::vector<std::pair<std::string, std::string>>& fetches);

// Prints the machine's threads and curl's version, the reference's name.
void PrintMachine();

// The test store on 127.0.0.1 serving `folder`, with extra arguments; fails
// the bench when it does not start.
std::unique_ptr<store::testing::StoreProcess> StartStore(const std::string& folder,
                                                         const std::vector<std::string>& args);

// Writes `size` pseudo-random bytes, the same in every run, handing each
// piece to `observe` when given.
void WriteRandomBytes(std::ostream& out, int64_t size,
                      const std::function<void(std::string_view)>& observe = {});

}  // namespace bench

#endif  // VELLUM_BENCH_DOWNLOAD_BENCH_SUPPORT_H_
