// SPDX-License-Identifier: MIT
#include "common/http_transfer.h"

#include <memory>
#include <optional>

#include "common/curl_handles.h"

namespace common {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for network activity lasts before the loop looks at the
// cancellation and the stall clocks again.
constexpr int kPollMilliseconds = 100;

// Per-call state that both libcurl callbacks reach through their user pointer; it lives on
// RunHttpTransfer's stack while the transfer loop runs.
struct Exchange {
  const HttpTransferRequest* request = nullptr;
  CURL* easy = nullptr;
  std::string body;
  uint64_t body_size = 0;
  std::string header_block;  // of the answer being received
  // Copied from the final answer's head; the loop compares body_size with it to decide on
  // kCutShort.
  std::optional<uint64_t> content_length;
};

bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// libcurl calls this once per header line of every answer it receives; the lines are collected,
// and at the blank line that ends a head of status 200 or more, the head is built and put to
// accept_head.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  // A status line starts a fresh block, so the lines of an interim answer such as "100 Continue"
  // never reach the final answer's header_block.
  if (line.rfind("HTTP/", 0) == 0) exchange->header_block.clear();
  if (!IsBlankLine(line)) {
    exchange->header_block.append(line);
    return n;
  }
  long status = 0;
  curl_easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return n;  // an interim answer; the real one follows
  HttpAnswerHead head;
  head.status = static_cast<int>(status);
  curl_off_t length = -1;
  curl_easy_getinfo(exchange->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // libcurl reports -1 when no length was announced; both content_length fields then stay empty,
  // which turns off the short-body check in the loop.
  if (length >= 0) head.content_length = static_cast<uint64_t>(length);
  char* type = nullptr;
  curl_easy_getinfo(exchange->easy, CURLINFO_CONTENT_TYPE, &type);
  if (type) head.content_type = type;
  head.header_block = exchange->header_block;
  exchange->content_length = head.content_length;
  const auto& accept = exchange->request->accept_head;
  return !accept || accept(head) ? n : 0;  // 0 makes libcurl abort
}

// Refuses any piece that would take the body past max_body_size. Written as a subtraction because
// body_size never exceeds the limit: with a limit of 10, 8 bytes held and 3 arriving, 3 > 2 gives
// 0 and libcurl ends the transfer.
size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t n = size * count;
  if (n > exchange->request->max_body_size - exchange->body_size) return 0;
  exchange->body_size += n;
  // With take_body set, the bytes go only to the callback, so result.body comes back empty even on
  // kComplete.
  if (exchange->request->take_body)
    return exchange->request->take_body(std::string_view(data, n)) ? n : 0;
  try {
    exchange->body.append(data, n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return n;
}

// Bytes moved so far in either direction; a change means the peer is alive.
curl_off_t BytesMoved(CURL* easy) {
  // Header bytes are counted too, so a head that is still arriving also resets the stall clock.
  curl_off_t sent = 0, body = 0;
  long head = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
  curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &head);
  return sent + body + head;
}

// Header lines for libcurl: ours, plus blanks that keep libcurl from adding
// an "Accept" of its own to a request whose block has none, and from asking
// for "100-continue" before a large form body.
bool AddHeaders(CurlHandles& handles, std::string_view block) {
  // On failure curl_slist_append returns null and leaves the old list as it was; keeping the old
  // head pointer lets it still be freed later.
  auto add = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(handles.headers, line.c_str());
    if (grown) handles.headers = grown;
    return grown != nullptr;
  };
  bool has_accept = false;
  // Splits at CR LF; a last line without CR LF is still taken, and empty lines are skipped: "A:
  // 1\r\nB: 2" gives "A: 1" and "B: 2".
  while (!block.empty()) {
    size_t end = block.find("\r\n");
    std::string_view line = block.substr(0, end);
    if (!line.empty() && !add(std::string(line))) return false;
    // Only a line that begins exactly with "Accept:" counts as the caller's own Accept line.
    if (line.rfind("Accept:", 0) == 0) has_accept = true;
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 2);
  }
  return (has_accept || add("Accept:")) && add("Expect:");
}

// The handle is detached before curl_easy_reset so that it can be added again, and the header list
// is freed only after the reset has dropped the option that pointed to it.
void SessionExchangeStarts(CurlHandles& handles) {
  if (handles.attached) curl_multi_remove_handle(handles.multi, handles.easy);
  handles.attached = false;
  curl_easy_reset(handles.easy);
  curl_slist_free_all(handles.headers);
  handles.headers = nullptr;
}

// ok collects every step; once one step fails, the set lambda skips every later option, and false
// is returned.
bool Configure(CurlHandles& handles, Exchange& exchange, const HttpTransferRequest& request,
               const std::string& url) {
  CURL* easy = handles.easy;
  bool ok = AddHeaders(handles, request.headers) && SetCommonCurlOptions(easy, url);
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_PATH_AS_IS, 1L);  // the object goes out exactly as given
  set(CURLOPT_HTTPHEADER, handles.headers);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_size));
  // 0 leaves libcurl's own buffer size.
  if (request.receive_buffer_bytes > 0)
    set(CURLOPT_BUFFERSIZE, static_cast<long>(request.receive_buffer_bytes));
  set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  set(CURLOPT_HEADERDATA, &exchange);
  set(CURLOPT_WRITEFUNCTION, &OnBodyBytes);
  set(CURLOPT_WRITEDATA, &exchange);
  // Setting POSTFIELDS makes the request a POST. An empty view may have a null data(), so "" keeps
  // the pointer non-null and the request still goes out as a POST with an empty body. Without
  // form_body the freshly reset handle sends a GET.
  if (request.form_body) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.form_body->size()));
    set(CURLOPT_POSTFIELDS, request.form_body->empty() ? "" : request.form_body->data());
  }
  return ok;
}

}  // namespace

HttpSession::HttpSession() : handles_(std::make_unique<CurlHandles>()) {}

HttpSession::~HttpSession() = default;

// Sets up the handles, runs libcurl's multi loop until the transfer ends, is cancelled, stalls or
// is cut short, then maps libcurl's result to an outcome.
HttpTransferResult RunHttpTransfer(const HttpTransferRequest& request, HttpSession* session) {
  HttpTransferResult result;
  // Cancelled before anything is set up: kFailed with status 0.
  if (request.keep_going && !request.keep_going()) return result;
  std::optional<CurlHandles> own;
  // Without a session the handles live in `own`, which is destroyed when the function returns,
  // taking them with it.
  CurlHandles& handles = session ? *session->handles_ : own.emplace();
  // Handles that could not be created give kFailed.
  if (!handles.multi || !handles.easy) return result;
  // A session's handles come back with the previous exchange's options and
  // header lines; its connections stay in the multi handle.
  if (session) SessionExchangeStarts(handles);
  Exchange exchange;
  exchange.request = &request;
  exchange.easy = handles.easy;
  const std::string url = request.url.ToString();
  if (!Configure(handles, exchange, request, url)) return result;
  if (curl_multi_add_handle(handles.multi, handles.easy) != CURLM_OK) return result;
  // Tells the next SessionExchangeStarts that the handle must be removed from the multi handle
  // first.
  handles.attached = true;

  bool cut_short = false;
  bool stopped = false;
  // -1 is below any count libcurl reports, so the first reading always counts as activity.
  curl_off_t moved = -1;
  Clock::time_point last_activity = Clock::now();
  for (;;) {
    if (request.keep_going && !request.keep_going()) {
      stopped = true;
      break;
    }
    int running = 0;
    if (curl_multi_perform(handles.multi, &running) != CURLM_OK) {
      stopped = true;
      break;
    }
    // No transfer is running any more, whether it succeeded or not; its result is read from the
    // message queue after the loop.
    if (running == 0) break;
    Clock::time_point now = Clock::now();
    if (curl_off_t m = BytesMoved(handles.easy); m != moved) {
      moved = m;
      last_activity = now;
    }
    Clock::duration idle = now - last_activity;
    // Checked before the stall limit, so it wins when both have elapsed. Example: 1000 bytes
    // announced, 600 in, patience 5 s: after 5 s without a byte the exchange ends as kCutShort
    // with the 600 bytes, long before a 30 s stall limit.
    if (request.short_body_patience && exchange.content_length &&
        exchange.body_size < *exchange.content_length && idle >= *request.short_body_patience) {
      cut_short = true;
      break;
    }
    if (idle >= request.stall_timeout) {
      stopped = true;
      break;
    }
    // Waits at most 100 ms, so keep_going and both clocks are checked about that often even when
    // nothing arrives.
    if (curl_multi_poll(handles.multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
      stopped = true;
      break;
    }
  }

  long status = 0;
  curl_easy_getinfo(handles.easy, CURLINFO_RESPONSE_CODE, &status);
  result.status = static_cast<int>(status);
  // Stays a failure value when no DONE message is queued.
  CURLcode code = CURLE_ABORTED_BY_CALLBACK;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(handles.multi, &left)) {
    if (message->msg == CURLMSG_DONE) code = message->data.result;
  }
  // CURLE_PARTIAL_FILE means libcurl saw the connection end before the announced length arrived;
  // that, or the patience check, gives kCutShort as long as nothing stopped the loop.
  if (cut_short || (!stopped && code == CURLE_PARTIAL_FILE)) {
    result.outcome = HttpTransferOutcome::kCutShort;
  } else if (!stopped && code == CURLE_OK) {
    result.outcome = HttpTransferOutcome::kComplete;
  } else {
    // Leaves body empty but keeps the status already read, so a failed exchange can still report
    // the status of a refused head.
    return result;
  }
  result.body = std::move(exchange.body);
  return result;
}

}  // namespace common
