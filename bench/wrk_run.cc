// SPDX-License-Identifier: MIT
#include "bench/wrk_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// Converts one latency figure from the report to milliseconds by its unit suffix. atof reads the
// leading number and stops at the letters, so "850.00us" gives 0.85 and "1.20s" gives 1200. The
// "us" and "ms" tests must come before "s", because both of those also end in "s". A value with no
// known suffix is returned as read.
double ToMilliseconds(const std::string& value) {
  double number = std::atof(value.c_str());
  if (value.ends_with("us")) return number / 1000;
  if (value.ends_with("ms")) return number;
  if (value.ends_with("s")) return number * 1000;
  return number;
}

}  // namespace

WrkResult RunWrk(uint16_t port, const std::string& target, int connections, int seconds,
                 const std::filesystem::path& scratch, int timeout_seconds) {
  // The report goes to a fixed name under `scratch`, so runs that share that directory overwrite
  // each other's report.
  std::filesystem::path out = scratch / "wrk.txt";
  std::string command = "wrk -t2 -c" + std::to_string(connections) + " -d" +
                        std::to_string(seconds) + "s --timeout " +
                        std::to_string(timeout_seconds) +
                        "s --latency -H 'Connection: close' 'http://127.0.0.1:" +
                        std::to_string(port) + target + "' > '" + out.string() + "' 2>&1";
  WrkResult result;
  // Any nonzero status from the shell, including wrk not being found, returns with every figure at
  // zero and only `problems` set.
  if (std::system(command.c_str()) != 0) {
    result.problems = "wrk failed";
    return result;
  }
  std::ifstream in(out);
  std::string line;
  // The first word of each line picks the field to fill. On the summary line containing " requests
  // in ", that first word is the count, so "12345 requests in 10.00s" gives 12345.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "Requests/sec:") {
      words >> result.requests_per_second;
    } else if (first == "99%") {
      std::string value;
      words >> value;
      result.p99_ms = ToMilliseconds(value);
    } else if (line.find(" requests in ") != std::string::npos) {
      result.requests = std::atol(first.c_str());
    } else if (first == "Socket" || first == "Non-2xx") {
      // Socket-error and Non-2xx lines are kept whole, each followed by "; ", so several of them
      // read as one list.
      result.problems += line + "; ";
    }
  }
  return result;
}

}  // namespace bench
