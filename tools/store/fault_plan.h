// SPDX-License-Identifier: MIT
// How the test store misbehaves when it serves a container, so that tests can
// show what the client does with broken servers and connections.
#ifndef VELLUM_TOOLS_STORE_FAULT_PLAN_H_
#define VELLUM_TOOLS_STORE_FAULT_PLAN_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

struct FaultPlan {
  bool ignore_range = false;    // no "Accept-Ranges"; a Range header is ignored (200, whole body)
  bool range_gets_200 = false;  // "Accept-Ranges: bytes" is sent, yet a range request gets 200 and the whole body
  int64_t drop_after = -1;      // the connection is closed after this many body bytes
  int64_t range_limit = -1;     // a range answer holds at most this many bytes (a short 206)
  int64_t throttle = 0;         // body bytes per second on each connection (0: no limit)
  int64_t stall_after = -1;     // after this many body bytes nothing more is sent...
  int64_t stall_ms = 10000;     // ...for this long; then the connection is closed
  bool not_found = false;       // 404 with an HTML error page instead of the file
  bool corrupt = false;         // the first 64 bytes of the body are replaced by '#'
  bool change = false;          // after the answer the file changes (a data byte and its validators)
  bool no_validators = false;   // neither ETag nor Last-Modified is sent
  int count = 0;                // answers the plan still applies to; 0: every answer

  bool empty() const;
};

// Sets one option by its name as used on the command line and in the control
// route: "ignore-range", "range-200", "drop-after=N", "range-limit=N", "throttle=N",
// "stall-after=N", "stall-ms=N", "not-found", "corrupt", "change",
// "no-validators", "count=N". A flag takes no value, or "0"/"1".
// False with `error` set for an unknown name or a bad value.
bool SetFaultOption(FaultPlan* plan, std::string_view name, std::string_view value,
                    std::string* error);

// The plan as "name=value" pairs separated by "&", for the request log.
std::string DescribeFaultPlan(const FaultPlan& plan);

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_FAULT_PLAN_H_
