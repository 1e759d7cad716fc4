// SPDX-License-Identifier: MIT
// Routes through which a test steers the store while it runs:
//   GET /control/fault?book=<id>&<option>[=<value>]...  replaces the fault plan
//       of one book (of every book when `book` is absent); options as in
//       fault_plan.h. Answers "OK", or 400 with the reason.
//   GET /control/reset  drops the plans set since the start and the log.
//   GET /control/log    one line per answered request, oldest first.
#ifndef VELLUM_TOOLS_STORE_CONTROL_ROUTES_H_
#define VELLUM_TOOLS_STORE_CONTROL_ROUTES_H_

#include <httplib.h>

#include "tools/store/store_state.h"

namespace store {

// REQUIRES: `state` outlives `server`'s listening.
void AddControlRoutes(httplib::Server& server, StoreState& state);

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_CONTROL_ROUTES_H_
