// SPDX-License-Identifier: MIT
#include "downloads/container_request.h"

#include "common/curl_handles.h"

namespace downloads {
namespace {

using Clock = std::chrono::steady_clock;

// Bounds how late a stop request or a silent connection is noticed between polls.
constexpr int kPollMilliseconds = 100;
// libcurl hands the body over in pieces of up to this size.
constexpr long kReceiveBuffer = 256 * 1024;

// Shared by both callbacks through libcurl's user pointer. It lives on RunContainerRequest's stack
// for the whole transfer.
struct Exchange {
  const ContainerRequest* request = nullptr;
  AnswerHead head;
  bool head_passed = false;  // on_head has been asked and agreed
  // Set when a callback refused on purpose, so this abort is told apart from a network error.
  bool abandoned = false;
  Clock::time_point last_activity = Clock::now();
};

// Every header line, including those of redirects and interim answers, goes to AddLine. `on_head`
// is asked once, when the first final head is complete.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t n = size * count;
  exchange->last_activity = Clock::now();
  exchange->head.AddLine(std::string_view(data, n));
  if (exchange->head.complete && !exchange->head_passed) {
    const auto& on_head = exchange->request->on_head;
    if (on_head && !on_head(exchange->head)) {
      exchange->abandoned = true;
      return 0;  // makes libcurl abort
    }
    exchange->head_passed = true;
  }
  return n;
}

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t n = size * count;
  exchange->last_activity = Clock::now();
  // Body bytes that arrive before the head was accepted are refused. A false from `on_body` also
  // aborts the transfer.
  if (!exchange->head_passed || !exchange->request->on_body(data, n)) {
    exchange->abandoned = true;
    return 0;
  }
  return n;
}

// `ok` chains the steps, so after the first failing option no later one is set and false is
// returned.
bool Configure(CURL* easy, Exchange& exchange, const std::string& range) {
  const ContainerRequest& request = *exchange.request;
  bool ok = common::SetCommonCurlOptions(easy, request.address);
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
  set(CURLOPT_BUFFERSIZE, kReceiveBuffer);
  set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  set(CURLOPT_HEADERDATA, &exchange);
  set(CURLOPT_WRITEFUNCTION, &OnBodyBytes);
  set(CURLOPT_WRITEDATA, &exchange);
  // "N-" asks for everything from byte N to the end.
  if (!range.empty()) set(CURLOPT_RANGE, range.c_str());
  return ok;
}

}  // namespace

RequestResult RunContainerRequest(const ContainerRequest& request) {
  RequestResult result;
  // Early returns before the loop keep the result's default outcome.
  auto stop_asked = [&request] { return request.should_stop && request.should_stop(); };
  if (stop_asked()) {
    result.outcome = RequestOutcome::kStopped;
    return result;
  }
  common::CurlHandles handles;
  if (!handles.multi || !handles.easy) return result;
  Exchange exchange;
  exchange.request = &request;
  // A negative `range_from` sends no Range header, so the whole container is asked for.
  std::string range = request.range_from >= 0 ? std::to_string(request.range_from) + "-" : "";
  if (!Configure(handles.easy, exchange, range)) return result;
  if (curl_multi_add_handle(handles.multi, handles.easy) != CURLM_OK) return result;
  handles.attached = true;

  for (;;) {
    int running = 0;
    if (curl_multi_perform(handles.multi, &running) != CURLM_OK) return result;
    if (running == 0) break;
    if (stop_asked()) {
      result.outcome = RequestOutcome::kStopped;
      result.head = exchange.head;
      return result;
    }
    // `last_activity` moves only in the callbacks, so this ends a connection that has been silent
    // longer than the timeout, with the head received so far.
    if (Clock::now() - exchange.last_activity > request.timeout) {
      result.head = exchange.head;
      return result;  // kFailed: the connection went silent
    }
    if (curl_multi_poll(handles.multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK)
      return result;
  }

  result.head = exchange.head;
  int queued = 0;
  CURLMsg* message = curl_multi_info_read(handles.multi, &queued);
  // A missing DONE message is treated as a receive error, so it can never count as complete.
  CURLcode code = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
  // An abandoned exchange wins over the transfer code. kComplete also needs an accepted head, so
  // an answer with no final head never completes.
  if (exchange.abandoned)
    result.outcome = RequestOutcome::kAbandoned;
  else if (code == CURLE_OK && exchange.head_passed)
    result.outcome = RequestOutcome::kComplete;
  return result;
}

}  // namespace downloads
