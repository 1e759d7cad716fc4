// SPDX-License-Identifier: MIT
// Keeps the command server to the program's own pages. The server listens on
// 127.0.0.1 only, but any web page the user opens can still make the browser
// send requests there; these checks refuse them:
//
//  - the Host header must be exactly "127.0.0.1:<port>", so a page whose own
//    host name was re-pointed at 127.0.0.1 (DNS rebinding) is refused;
//  - a request the browser marks as made by another site (Sec-Fetch-Site
//    other than "same-origin" or "none") is refused;
//  - an Origin header other than "http://127.0.0.1:<port>" is refused;
//  - a malformed header line ("Origin : ...") is refused, since the checks
//    could not see what it says.
//
// Stateless and thread-safe.
#ifndef VELLUM_CMDSERVER_REQUEST_GUARD_H_
#define VELLUM_CMDSERVER_REQUEST_GUARD_H_

#include <cstdint>
#include <string_view>

namespace cmdserver {

// Why the request with this header block is refused, or "" when it may be
// served. The reason is a fixed text fit for the server log.
std::string_view RefusalReason(std::string_view header_block, uint16_t port);

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_REQUEST_GUARD_H_
