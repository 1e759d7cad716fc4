// SPDX-License-Identifier: MIT
// The reader's setup download, as the store's pages hand it to the
// online-reading control:
//   GET /setup/<name>      the file <name> of the store's folder followed by
//       the CRC-32 of its bytes (4 bytes, little-endian), served like a book:
//       byte ranges, and the fault plan set for the name's stem ("VelReader"
//       for "VelReader.exe") applied.
//   GET /setup/<name>.sig  the detached Ed25519 signature (64 bytes) of that
//       whole answer as a setup file (over its chunk digests, see
//       common/release_signature.h), made with the store's signing key; 404
//       without a key.
//   GET /control/setup?trailer=good|bad&signature=S&tamper=T
//       makes the following setups carry a wrong trailer, or their
//       signatures wrong (S=bad), missing, of the plain kind an update list
//       has (S=whole-file) or of another file (S=other-file). A tamper T
//       serves a changed file with a trailer that fits it under the
//       signature of the unchanged one: a byte flipped in the first, middle
//       or last chunk, the last byte cut off (truncate) or one byte added
//       (extend); "none" by default. Answers "OK", or 400.
// The setups are built once per source file and setting, in the folder's
// ".setup" sub-folder (which the book routes never serve).
#ifndef VELLUM_TOOLS_STORE_SETUP_ROUTES_H_
#define VELLUM_TOOLS_STORE_SETUP_ROUTES_H_

#include <httplib.h>

#include <string>

#include "tools/store/store_state.h"

namespace store {

// `signing_key_pem` is the PEM text of the Ed25519 private key; empty for
// none. REQUIRES: `state` outlives `server`'s listening.
void AddSetupRoutes(httplib::Server& server, StoreState& state, std::string signing_key_pem);

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_SETUP_ROUTES_H_
