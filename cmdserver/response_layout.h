// SPDX-License-Identifier: MIT
// The command server's fixed answer layouts, byte for byte:
//
//  - 302 to the handler's redirect location;
//  - 200 with a body, either cacheable for a day ("Expires") or "no-cache";
//  - 404 with an empty body when there is no body (the same layout with
//    another status also answers refused requests).
//
// Every answer says "Connection: close" or is sent on a connection that is
// closed afterwards. Stateless and thread-safe.
#ifndef VELLUM_CMDSERVER_RESPONSE_LAYOUT_H_
#define VELLUM_CMDSERVER_RESPONSE_LAYOUT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "cmdserver/command_response.h"

namespace cmdserver {

inline constexpr std::string_view kNotFoundStatus = "404 Resource not found";
inline constexpr std::string_view kForbiddenStatus = "403 Forbidden";

// The answer's text for what a handler produced, at the moment `now` (seconds
// since 1970, UTC): the header and a body in memory in one buffer. When the
// body is a file (CommandResponse::file_body), the text is the header alone
// and the file's bytes follow it.
std::string BuildResponseText(const CommandResponse& response, int64_t now);

// An answer without a body and with the given status line text.
std::string EmptyAnswer(std::string_view status, int64_t now);

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_RESPONSE_LAYOUT_H_
