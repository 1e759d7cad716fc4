// SPDX-License-Identifier: MIT
// What the reader asks of the store besides the token service:
//   POST /ReadTimeLog.aspx  the reading-time log, a form body
//       "bookid=&readtime=&username="; answers "OK"
//   GET /softdown.aspx[?token=]  the page that offers the full edition
//   GET /download/firewall/     the firewall help page
//   GET /control/read-times     the reading-time bodies received, one per line
#ifndef VELLUM_TOOLS_STORE_READER_ROUTES_H_
#define VELLUM_TOOLS_STORE_READER_ROUTES_H_

#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "tools/store/store_state.h"

namespace store {

// The reading-time posts received. Thread-safe.
class ReadingTimes {
 public:
  void Add(std::string body);
  std::vector<std::string> All() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> bodies_;  // guarded by mu_
};

// REQUIRES: `state` and `times` outlive `server`'s listening.
void AddReaderRoutes(httplib::Server& server, StoreState& state, ReadingTimes& times);

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_READER_ROUTES_H_
