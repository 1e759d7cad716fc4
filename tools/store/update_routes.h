// SPDX-License-Identifier: MIT
// The update server's routes, served from the folder "update" of the store's
// folder:
//   GET /VellumUpdate/UpdateList.aspx      update/UpdateList.xml, as text/xml
//   GET /VellumUpdate/UpdateList.aspx.sig  the list's Ed25519 signature (64
//       bytes), made at each request with the store's signing key; 404 when
//       the store runs without one (an unsigned list)
//   GET /VellumUpdate/Files/<path>         update/Files/<path>, with ranges and
//       the fault plans (control_routes.h; "not-found", "corrupt", "drop-after",
//       "throttle", ...) of the path's last part up to its first "." (".." and
//       hidden parts are refused)
#ifndef VELLUM_TOOLS_STORE_UPDATE_ROUTES_H_
#define VELLUM_TOOLS_STORE_UPDATE_ROUTES_H_

#include <httplib.h>

#include <string>

#include "tools/store/store_state.h"

namespace store {

// `signing_key_pem` is the PEM text of the store's Ed25519 key (--signing-key),
// which signs the lists; empty serves them unsigned. REQUIRES: `state` outlives `server`'s listening.
void AddUpdateRoutes(httplib::Server& server, StoreState& state, std::string signing_key_pem);

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_UPDATE_ROUTES_H_
