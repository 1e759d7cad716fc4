// SPDX-License-Identifier: MIT
#include "tools/store/book_routes.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace store {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Upper bound on the bytes read and written per call of the content provider; the throttle and the
// fault offsets can make a piece smaller.
constexpr size_t kChunk = 256 * 1024;
constexpr int64_t kCorruptBytes = 64;

std::string HttpDate(std::chrono::system_clock::time_point when) {
  static std::mutex mu;  // gmtime's result is shared
  std::lock_guard<std::mutex> lock(mu);
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&t));
  return buf;
}

// One answer's body in flight: which bytes, how the plan bends them, and how
// far it has got.
struct Body {
  std::ifstream file;
  // Provide adds this to the body-relative offset the library passes, so a 206 answer for
  // "bytes=1000-" reads from file offset 1000 + offset.
  int64_t start = 0;  // file offset of the body's first byte
  FaultPlan plan;
  // Body bytes written so far on this connection; the drop, stall, throttle and corrupt faults all
  // count from here, not from the file's start.
  int64_t sent = 0;
  // Start of the throttle's schedule: the n-th byte is due n / throttle seconds after this.
  Clock::time_point began = Clock::now();
  int status = 200;
  // Read buffer of one full chunk, allocated once per answer and reused for every piece.
  std::vector<char> buffer = std::vector<char>(kChunk);
};

// Waits up to `ms` in short steps; false when the store is shutting down.
bool Pause(const StoreState& state, int64_t ms) {
  // Sleeps in steps of at most 20 ms, so a stopping store is noticed within about 20 ms even
  // during a 10-second stall.
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    if (state.stopping()) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(20),
                                                           until - Clock::now()));
  }
  return true;
}

// Sends the next piece of `body`; false closes the connection.
bool Provide(StoreState& state, Body& body, size_t offset, size_t length,
             httplib::DataSink& sink) {
  const FaultPlan& plan = body.plan;
  // Every cap below only shrinks `chunk`, so each fault ends a piece exactly at its byte boundary;
  // e.g. drop-after=100000 sends 100000 bytes and then closes on the next call.
  size_t chunk = std::min(length, kChunk);
  if (plan.drop_after >= 0) {
    if (body.sent >= plan.drop_after) return false;
    chunk = std::min<size_t>(chunk, static_cast<size_t>(plan.drop_after - body.sent));
  }
  if (plan.stall_after >= 0) {
    if (body.sent >= plan.stall_after) {
      // The stall holds the connection open without sending, then closes it whether or not the
      // pause was cut short by shutdown.
      Pause(state, plan.stall_ms);
      return false;
    }
    chunk = std::min<size_t>(chunk, static_cast<size_t>(plan.stall_after - body.sent));
  }
  if (plan.throttle > 0) {
    // Pieces of throttle/50 bytes (at least 1) give about 50 writes a second; e.g. throttle=1000
    // sends 20-byte pieces, and once 500 bytes are out the next waits until began + 500 ms.
    chunk = std::min<size_t>(chunk, static_cast<size_t>(std::max<int64_t>(1, plan.throttle / 50)));
    auto due = body.began + std::chrono::microseconds(body.sent * 1000000 / plan.throttle);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    if (wait.count() > 0 && !Pause(state, wait.count())) return false;
  }
  body.file.seekg(body.start + static_cast<int64_t>(offset));
  body.file.read(body.buffer.data(), static_cast<std::streamsize>(chunk));
  // A short read, as when the file shrank after its size was announced, closes the connection
  // rather than sending fewer bytes than promised.
  if (body.file.gcount() != static_cast<std::streamsize>(chunk)) return false;
  // The replaced bytes are the first 64 of this answer's body, so a range answer starting at 1000
  // gets file bytes 1000 to 1063 replaced.
  if (plan.corrupt && body.sent < kCorruptBytes) {
    size_t n = std::min<size_t>(chunk, static_cast<size_t>(kCorruptBytes - body.sent));
    std::fill_n(body.buffer.data(), n, '#');
  }
  if (!sink.write(body.buffer.data(), chunk)) return false;
  body.sent += static_cast<int64_t>(chunk);
  return true;
}

// The "change" fault, applied before the next answer about the book: the
// last byte of the file flips and its modification time moves on, so both
// validators differ from then on.
void ChangeFile(const std::string& path) {
  // Opened for reading and writing in place, so the file keeps its size and only its last byte
  // differs.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(-1, std::ios::end);
  char c = 0;
  if (!file.get(c)) return;
  file.seekp(-1, std::ios::end);
  // XOR with a nonzero mask always yields a different byte.
  file.put(static_cast<char>(c ^ 0x5a));
  file.close();
  std::error_code ec;
  // Moving the time by whole seconds changes the mtime-based ETag and also the second-resolution
  // Last-Modified.
  fs::last_write_time(path, fs::last_write_time(path, ec) + std::chrono::seconds(2), ec);
}

// A single "bytes=a-b", "bytes=a-" or "bytes=-n" range against a file of
// `size` bytes. False when the header asks for something else (it is then
// ignored, as a server may); `*unsatisfiable` when it starts past the end.
bool ParseRange(const std::string& header, int64_t size, int64_t* first, int64_t* last,
                bool* unsatisfiable) {
  *unsatisfiable = false;
  // Multi-range requests and other units return false, so the whole file is sent with 200.
  if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return false;
  std::string range = header.substr(6);
  size_t dash = range.find('-');
  if (dash == std::string::npos) return false;
  std::string a = range.substr(0, dash), b = range.substr(dash + 1);
  auto number = [](const std::string& s, int64_t* out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && *out >= 0;
  };
  int64_t x = 0, y = 0;
  if (a.empty()) {
    // Suffix form: "bytes=-500" on 1000 bytes gives 500 to 999; "bytes=-5000" gives 0 to 999;
    // "bytes=-0" is ignored.
    if (!number(b, &y) || y == 0) return false;
    *first = std::max<int64_t>(0, size - y);
    *last = size - 1;
  } else {
    if (!number(a, &x)) return false;
    // An end before the start is ignored, not refused; an end past the file is cut to size - 1, so
    // "bytes=900-2000" on 1000 bytes gives 900 to 999.
    if (!b.empty() && (!number(b, &y) || y < x)) return false;
    *first = x;
    *last = b.empty() ? size - 1 : std::min(y, size - 1);
  }
  // "bytes=1000-" on a 1000-byte file is unsatisfiable, as is any range on an empty file.
  if (*first >= size) *unsatisfiable = true;
  return true;
}

void ServeBook(StoreState& state, const httplib::Request& req, httplib::Response& res) {
  std::string name = req.matches[1];
  std::string range = req.get_header_value("Range");
  std::string line = req.method + " " + req.path + " range=" + (range.empty() ? "-" : range);
  std::string path = state.folder() + "/" + name;
  std::error_code ec;
  if (!IsServableName(name) || !fs::is_regular_file(path, ec)) {
    res.status = 404;
    state.Log(line + " status=404 faults=-");
    return;
  }
  // The plan and the pending change are keyed by the name up to its first dot, so "abc.vellum"
  // uses the plan of "abc".
  std::string book = name.substr(0, name.find('.'));
  // A change marked by an earlier answer is applied here, so the answer that carried the "change"
  // fault went out with the file's old bytes and validators.
  if (state.TakePendingChange(book)) ChangeFile(path);
  FaultPlan plan = state.TakePlan(book);
  std::string faults = DescribeFaultPlan(plan);
  if (plan.not_found) {
    res.status = 404;
    res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
    state.Log(line + " status=404 faults=" + faults);
    return;
  }
  // Marked only after the plan was taken, so the change lands on the book's next request.
  if (plan.change) state.MarkChanged(book);
  ServeFile(state, req, res, path, plan, line);
}

}  // namespace

void ServeFile(StoreState& state, const httplib::Request& req, httplib::Response& res,
               const std::string& path, const FaultPlan& plan, const std::string& line) {
  std::error_code ec;
  std::string range = req.get_header_value("Range");
  std::string faults = DescribeFaultPlan(plan);

  auto size = static_cast<int64_t>(fs::file_size(path, ec));
  auto mtime = fs::last_write_time(path, ec);
  if (ec) {
    res.status = 500;
    return;
  }
  if (!plan.ignore_range) res.set_header("Accept-Ranges", "bytes");
  if (!plan.no_validators) {
    char etag[64];
    // The ETag is the file size and the raw mtime count in hex; it changes whenever either does.
    std::snprintf(etag, sizeof etag, "\"%" PRIx64 "-%" PRIx64 "\"", static_cast<uint64_t>(size),
                  static_cast<uint64_t>(mtime.time_since_epoch().count()));
    res.set_header("ETag", etag);
    auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(mtime));
    res.set_header("Last-Modified", HttpDate(sys));
  }

  auto body = std::make_shared<Body>();
  body->plan = plan;
  int64_t first = 0, last = size - 1;
  bool unsatisfiable = false;
  if (!plan.ignore_range && !range.empty() &&
      ParseRange(range, size, &first, &last, &unsatisfiable)) {
    if (unsatisfiable) {
      res.status = 416;
      // A 416 carries no body and no Body is used; the "*" form gives the client the full size.
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      state.Log(line + " status=416 faults=" + faults);
      return;
    }
    if (plan.range_gets_200) {
      first = 0;
      last = size - 1;
    } else {
      // range-limit=50 on "bytes=100-" gives 100 to 149 and a Content-Range that says so; a limit
      // of 0 is not applied here.
      if (plan.range_limit > 0) last = std::min(last, first + plan.range_limit - 1);
      body->status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                          std::to_string(last) + "/" + std::to_string(size));
    }
  }
  // 200 unless a range was honoured above; ignore-range and range-200 both reach here with 200 and
  // the whole file.
  res.status = body->status;
  body->start = first;
  body->file.open(path, std::ios::binary);
  state.Log(line + " status=" + std::to_string(body->status) + " first=" + std::to_string(first) +
            " faults=" + faults);
  // The body is shared with the provider lambda because the library calls it after ServeFile
  // returns; `state` is captured by reference, hence the requirement that it outlive the server.
  res.set_content_provider(
      static_cast<size_t>(last - first + 1), "application/octet-stream",
      [&state, body](size_t offset, size_t length, httplib::DataSink& sink) {
        return Provide(state, *body, offset, length, sink);
      });
}

bool IsServableName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.size() > 200) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    // Casting to unsigned char keeps std::isalnum defined for bytes above 127; "/" and "\" are
    // refused, so a name is one path component.
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '{' || c == '}';
  });
}

void AddBookRoutes(httplib::Server& server, StoreState& state) {
  // The pattern matches a single path segment, which ServeBook reads as req.matches[1].
  server.Get(R"(/books/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
    ServeBook(state, req, res);
  });
}

}  // namespace store
