// SPDX-License-Identifier: MIT
// The usage report the shelf sends once per run: which computer, which user
// and which version. Its answer is ignored. Thread-safe.
#ifndef VELLUM_ACCOUNTS_USAGE_LOG_H_
#define VELLUM_ACCOUNTS_USAGE_LOG_H_

#include <functional>
#include <string>
#include <string_view>

namespace accounts {

// The report's address: the store's statistics service, on the store web site.
std::string UsageLogAddress();

// "10.2.1.1" gives "10.020101"; a text that is not four numbers gives the
// fallback "10.020004".
std::string UsageVersion(std::string_view version_text);

// An identifier of this computer that reveals nothing else about it: a hash
// of the system's machine identifier made for this purpose only, 32 hex
// digits; "undefined" when the system has none.
std::string ComputerIdentifier();

// The form body; `uid` goes percent-encoded.
std::string UsageLogBody(std::string_view computer, std::string_view uid,
                         std::string_view version_text);

// Posts the report (blocks until the store answers or gives up, or until
// `keep_going` says false).
void SendClientDataLog(std::string_view uid, std::string_view version_text,
                       const std::function<bool()>& keep_going = {});

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_USAGE_LOG_H_
