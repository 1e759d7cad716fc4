// SPDX-License-Identifier: MIT
#include "common/curl_handles.h"

#include "common/http_url.h"
#include "platform/module.h"

namespace common {
namespace {

void InitialiseCurlOnce() {
  // libcurl's global set-up is thread-safe in the versions we build against,
  // but doing it once up front keeps the first calls from racing over it.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)code;
}

const std::string& UserAgent() {
  static const std::string agent = platform::ModuleName();
  return agent;
}

}  // namespace

CurlHandles::CurlHandles() {
  InitialiseCurlOnce();
  multi = curl_multi_init();
  easy = curl_easy_init();
}

CurlHandles::~CurlHandles() {
  if (attached) curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
}

bool SetCommonCurlOptions(CURL* easy, const std::string& url) {
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOPROXY, ProxyExceptions().c_str());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_USERAGENT, UserAgent().c_str());
  return ok;
}

}  // namespace common
