// SPDX-License-Identifier: MIT
// The command server under load, against civetweb serving the same bytes in
// the same process and run. wrk drives both with 16 connections, each request
// saying "Connection: close" (the command server answers one request per
// connection, so every request is a new connection for both). Workloads:
//   ontest   GET /?do=onTest, the two-byte "OK" answer
//   xml      GET /?do=page, a 2 KB XML answer (the size of a shelf page)
//   threads  10,000 connections, then the server's thread count must be back
//            at its baseline (finished client threads are reaped)
// Flags: --workload=ontest|xml|threads (repeatable; default all),
// --seconds=N per wrk run (default 5), --rounds=N alternating runs per server
// (default 2; the best run counts). Prints requests/s, p99 latency and the
// ratio to civetweb's: above 1.00 means more requests/s, below 1.00 a lower
// p99.
#include <civetweb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/wrk_run.h"
#include "cmdserver/command_handler.h"
#include "cmdserver/http_server.h"
#include "cmdserver/response_layout.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/threads.h"

namespace {

using bench::RunWrk;
using bench::WrkResult;

constexpr int kConnections = 16;
constexpr int kThreadCheckConnections = 10000;

// Builds the xml workload's body. The size is checked before each Book line is appended, so lines
// are added until the string reaches 2008 bytes (2048 - 40), then the Page end tag is added,
// leaving the body a little over that.
std::string PageXml() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Page count=\"12\">\r\n";
  for (int i = 0; xml.size() < 2048 - 40; ++i) {
    xml += "<Book id=\"B" + std::to_string(1000 + i) + "\" title=\"Title " +
           std::to_string(i) + "\" read=\"False\"/>\r\n";
  }
  xml += "</Page>\r\n";
  return xml;
}

// Built once, on the first call, by a function-local static, so both servers send the very same
// string.
const std::string& Page() {
  static const std::string page = PageXml();
  return page;
}

// Both servers answer through this, so their bodies match. Any other command leaves the response
// as CommandResponse defaults it.
void FillAnswer(std::string_view command, cmdserver::CommandResponse* response) {
  if (command == "onTest") {
    response->SetStaticBody("OK");
  } else if (command == "page") {
    response->SetStaticBody(Page());
    response->set_content_type("text/xml");
  }
}

class BenchHandler : public cmdserver::CommandHandler {
 public:
  // The command is the value of the "do" query parameter.
  void Dispatch(const cmdserver::CommandRequest& request,
                cmdserver::CommandResponse* response) override {
    FillAnswer(request.Get("do"), response);
  }
};

// civetweb writes exactly the bytes the command server would send.
int CivetHandler(mg_connection* conn, void*) {
  const mg_request_info* info = mg_get_request_info(conn);
  // query_string is null when the URL has no '?'. It is treated as empty, so the response stays at
  // its default.
  std::string_view query = info->query_string ? info->query_string : "";
  cmdserver::CommandResponse response;
  // Everything after "do=" is taken as the command, so "do=page&x=1" passes "page&x=1", which
  // matches nothing.
  if (query.starts_with("do=")) FillAnswer(query.substr(3), &response);
  // The command server's own serialisation, status line and headers included, goes out through
  // mg_write. A nonzero return tells civetweb the request was handled.
  std::string bytes = cmdserver::BuildResponseText(response, platform::UnixNow());
  mg_write(conn, bytes.data(), bytes.size());
  return 200;
}

void PrintMachine() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model = "unknown cpu";
  while (std::getline(cpuinfo, line)) {
    if (line.starts_with("model name")) {
      // Skips the ':' and the space after it. When /proc/cpuinfo is unreadable or has no such
      // line, "unknown cpu" is printed.
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  std::printf("machine: %s, %u hardware threads\n", model.c_str(),
              std::thread::hardware_concurrency());
  std::printf("build: %s, compiler %s\n",
#ifdef VELLUM_PROJECT_VERSION
              "Vellum " VELLUM_PROJECT_VERSION,
#else
              "Vellum",
#endif
              __VERSION__);
#ifndef NDEBUG
  std::printf("WARNING: assertions are enabled; figures are not representative\n");
#endif
#ifndef __OPTIMIZE__
  std::printf("WARNING: built without optimisation; figures are not representative\n");
#endif
#if defined(__SANITIZE_ADDRESS__)
  std::printf("WARNING: built with AddressSanitizer; figures are not representative\n");
#endif
  // stdout may be buffered when piped, and the shell child writes straight to the same output.
  // Flushing first keeps the lines in order.
  std::fflush(stdout);
  std::system("wrk -v 2>&1 | head -1");
  std::printf("reference: civetweb %s, 16 worker threads, keep-alive off\n", CIVETWEB_VERSION);
}

// Runs wrk on each server in turn, rounds times, so load drift hits both. Each side keeps its run
// with the most requests/s, and its p99 is that run's, not the lowest seen. For example, 40000
// against 32000 req/s with p99 2.0 against 2.5 ms prints 1.25 and 0.80.
void Compare(const char* name, const std::string& target, uint16_t ours, uint16_t civet,
             int seconds, int rounds, const std::filesystem::path& scratch) {
  WrkResult best_ours, best_civet;
  for (int round = 0; round < rounds; ++round) {
    WrkResult a = RunWrk(ours, target, kConnections, seconds, scratch);
    WrkResult b = RunWrk(civet, target, kConnections, seconds, scratch);
    if (a.requests_per_second > best_ours.requests_per_second) best_ours = a;
    if (b.requests_per_second > best_civet.requests_per_second) best_civet = b;
  }
  std::printf("%-7s vellum   %9.0f req/s  p99 %7.2f ms  (%ld requests) %s\n", name,
              best_ours.requests_per_second, best_ours.p99_ms, best_ours.requests,
              best_ours.problems.c_str());
  std::printf("%-7s civetweb %9.0f req/s  p99 %7.2f ms  (%ld requests) %s\n", name,
              best_civet.requests_per_second, best_civet.p99_ms, best_civet.requests,
              best_civet.problems.c_str());
  // Skips the ratios when civetweb's figures are zero, which would divide by zero.
  if (best_civet.requests_per_second > 0 && best_civet.p99_ms > 0) {
    std::printf("%-7s ratio    requests/s %.2f, p99 %.2f\n", name,
                best_ours.requests_per_second / best_civet.requests_per_second,
                best_ours.p99_ms / best_civet.p99_ms);
  }
  std::fflush(stdout);
}

// 10,000 connections from 16 client threads, each one request and a close.
bool ThreadCheck(cmdserver::HttpServer& server) {
  uint16_t port = server.port();
  // Client threads of earlier runs are reaped within the helper's interval.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Taken after the pause, so the baseline counts the server's idle threads plus this process's
  // own.
  size_t baseline = platform::ProcessThreadCount();
  std::string request = "GET /?do=onTest HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n\r\n";
  // fetch_add returns the old value, so only 0 to 9999 pass and exactly 10000 connections are
  // tried, however they split across the 16 threads. The counter ends at 10016.
  std::atomic<int> next{0}, failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kConnections; ++c) {
    clients.emplace_back([&] {
      char buffer[512];
      while (next.fetch_add(1) < kThreadCheckConnections) {
        int error = 0;
        platform::Socket s = platform::Socket::Connect({platform::kLoopbackAddress, port}, &error);
        std::string answer;
        // A refused connect or a short send leaves the answer empty, which counts as a failure.
        if (s.valid() && s.Send(request.data(), request.size()).bytes == request.size()) {
          // Reads until Receive returns anything but kOk; the answer is whatever arrived before
          // that.
          for (;;) {
            platform::IoResult r = s.Receive(buffer, sizeof buffer);
            if (r.status != platform::IoStatus::kOk) break;
            answer.append(buffer, r.bytes);
          }
        }
        // Success means the answer ends with the header block's blank line followed by the body
        // "OK".
        if (!answer.ends_with("\r\n\r\nOK")) ++failures;
      }
    });
  }
  // The client threads are joined before counting, so they are not in the figure.
  for (std::thread& t : clients) t.join();
  // Starting above the baseline forces at least one poll. The loop polls up to 50 times, 20 ms
  // apart (about 1 s), until the count returns.
  size_t after = baseline + 1;
  for (int i = 0; i < 50 && after != baseline; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    after = platform::ProcessThreadCount();
  }
  // Equality is required, so a count below the baseline also fails.
  bool ok = after == baseline && failures == 0;
  std::printf("threads  baseline %zu, after %d connections %zu, failed answers %d: %s\n",
              baseline, kThreadCheckConnections, after, failures.load(), ok ? "ok" : "FAILED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> workloads;
  int seconds = 5, rounds = 2;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("--workload=")) {
      // 11 is the length of "--workload=". The flag can repeat, and workloads run in the order
      // given.
      workloads.push_back(arg.substr(11));
    } else if (arg.starts_with("--seconds=")) {
      // atoi returns 0 for non-numbers, so "--seconds=abc" becomes 1.
      seconds = std::max(1, std::atoi(arg.c_str() + 10));
    } else if (arg.starts_with("--rounds=")) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else {
      std::fprintf(stderr, "unknown argument %s (see the top of cmdserver_bench.cc)\n",
                   arg.c_str());
      return 2;
    }
  }
  if (workloads.empty()) workloads = {"ontest", "xml", "threads"};

  // The directory is named by the Unix time. It serves as the command server's root, as wrk's
  // scratch space and as the home of the server log.
  std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("vellum-cmdserver-bench-" + std::to_string(
                                                    platform::UnixNow()));
  std::filesystem::create_directories(scratch);

  PrintMachine();
  BenchHandler handler;
  cmdserver::HttpServer ours(handler, (scratch / "DEDoduvu.log").string());
  if (!ours.Run(scratch.string(), "index.html", 0, 10000)) {
    std::fprintf(stderr, "the command server did not start\n");
    return 1;
  }

  // Paired with mg_exit_library after mg_stop.
  mg_init_library(0);
  // Port 0 lets the system pick a port, which is read back below. Keep-alive is off so that
  // civetweb, like ours, gets a new connection per request.
  const char* options[] = {"listening_ports", "127.0.0.1:0", "num_threads", "16",
                           "enable_keep_alive", "no", nullptr};
  mg_callbacks callbacks{};
  mg_context* civet = mg_start(&callbacks, nullptr, options);
  if (!civet) {
    std::fprintf(stderr, "civetweb did not start\n");
    return 1;
  }
  // civetweb matches handlers by URI prefix, and both targets have the path "/".
  mg_set_request_handler(civet, "/", CivetHandler, nullptr);
  mg_server_port civet_port{};
  // Only the first (and only) listening port is read.
  mg_get_server_ports(civet, 1, &civet_port);

  bool ok = true;
  for (const std::string& w : workloads) {
    if (w == "ontest") {
      Compare("ontest", "/?do=onTest", ours.port(), static_cast<uint16_t>(civet_port.port),
              seconds, rounds, scratch);
    } else if (w == "xml") {
      Compare("xml", "/?do=page", ours.port(), static_cast<uint16_t>(civet_port.port), seconds,
              rounds, scratch);
    } else if (w == "threads") {
      // ThreadCheck runs first, so it still runs after an earlier failure.
      ok = ThreadCheck(ours) && ok;
    } else {
      std::fprintf(stderr, "unknown workload %s\n", w.c_str());
      ok = false;
    }
  }

  mg_stop(civet);
  mg_exit_library();
  ours.Shutdown();
  // Failures the server logged explain failed answers.
  std::ifstream log(scratch / "DEDoduvu.log");
  std::string line;
  // Shows at most five log lines.
  for (int shown = 0; shown < 5 && std::getline(log, line); ++shown) {
    std::printf("server log: %s\n", line.c_str());
  }
  std::filesystem::remove_all(scratch);
  // Only a failed thread check or an unknown workload makes the exit status 1; the throughput
  // figures never do.
  return ok ? 0 : 1;
}
