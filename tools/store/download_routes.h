// SPDX-License-Identifier: MIT
// GET /download?books=<id>,<id>...&uid=<user>: the store's answer to a
// download request, naming each book's container address, id, name, date and
// size. Books whose container is missing are still listed (their address
// then answers 404), so a test can ask for any id.
#ifndef VELLUM_TOOLS_STORE_DOWNLOAD_ROUTES_H_
#define VELLUM_TOOLS_STORE_DOWNLOAD_ROUTES_H_

#include <httplib.h>

#include "tools/store/store_state.h"

namespace store {

// REQUIRES: `state` outlives `server`'s listening.
void AddDownloadRoutes(httplib::Server& server, StoreState& state);

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_DOWNLOAD_ROUTES_H_
