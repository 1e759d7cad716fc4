// SPDX-License-Identifier: MIT
// One run of wrk against a server on 127.0.0.1, every request saying
// "Connection: close", and the figures read from its report.
#ifndef VELLUM_BENCH_WRK_RUN_H_
#define VELLUM_BENCH_WRK_RUN_H_

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

struct WrkResult {
  double requests_per_second = 0;
  double p99_ms = 0;
  long requests = 0;
  std::string problems;  // socket errors or non-2xx answers, as wrk printed them
};

// wrk with two threads and `connections` connections for `seconds` on
// `target` of the server at `port`; a request taking longer than
// `timeout_seconds` counts as a time-out. The report is written below
// `scratch`.
WrkResult RunWrk(uint16_t port, const std::string& target, int connections, int seconds,
                 const std::filesystem::path& scratch, int timeout_seconds = 2);

}  // namespace bench

#endif  // VELLUM_BENCH_WRK_RUN_H_
