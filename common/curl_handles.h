// SPDX-License-Identifier: MIT
// What every libcurl transfer of the suite shares: the handles of one call
// and the options every request gets.
#ifndef VELLUM_COMMON_CURL_HANDLES_H_
#define VELLUM_COMMON_CURL_HANDLES_H_

#include <curl/curl.h>

#include <string>

namespace common {

// A multi handle driving one easy handle, released in the order libcurl
// needs; libcurl's global set-up is done once before the first. Either
// handle is null when libcurl could not make it.
struct CurlHandles {
  CurlHandles();
  ~CurlHandles();
  CurlHandles(const CurlHandles&) = delete;
  CurlHandles& operator=(const CurlHandles&) = delete;

  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;  // the request's header lines, if any
  bool attached = false;          // the easy handle is in the multi handle
};

// The address; http and https only; the loopback hosts past any proxy; no
// signals; certificate and host checks; the running module's name
// ("VelShelf", "KesUpdate") as User-Agent. False when libcurl refuses one.
bool SetCommonCurlOptions(CURL* easy, const std::string& url);

}  // namespace common

#endif  // VELLUM_COMMON_CURL_HANDLES_H_
