// SPDX-License-Identifier: MIT
// Reading the raw bytes of an HTTP request: where its header block ends,
// header values, the body, and whether everything has arrived. The command
// server parses little else (see HttpServer). Stateless and thread-safe.
#ifndef VELLUM_CMDSERVER_REQUEST_TEXT_H_
#define VELLUM_CMDSERVER_REQUEST_TEXT_H_

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "cmdserver/socket_server.h"

namespace cmdserver {

// The request line and header lines, without the blank line that ends them;
// the whole text when the blank line has not arrived.
std::string_view HeaderBlock(std::string_view request);

// The values of every header line named `name` (any letter case), trimmed of
// blanks and tabs, in order. The request line is not a header.
std::vector<std::string_view> HeaderValues(std::string_view header_block, std::string_view name);

// True when every header line is "name: value" with a name of token
// characters (RFC 9110): a line without a colon, with a blank or any other
// separator in its name ("Origin : x"), or folded onto the line before is
// malformed, and a request holding one must be refused rather than read
// differently from what a browser or proxy meant.
bool HeaderLinesWellFormed(std::string_view header_block);

// The declared body length: 0 without a Content-Length header, nullopt when
// the header is repeated or not a plain decimal number.
std::optional<size_t> DeclaredBodyLength(std::string_view header_block);

// Complete once the blank line ending the headers and the declared body have
// arrived. Invalid when the body length cannot be read; too large when
// headers and body would exceed `max_bytes`.
RequestState CheckRequestComplete(std::string_view received, size_t max_bytes);

// The bytes after the blank line, cut to the Content-Length when the request
// gives a valid one.
std::string_view RequestBody(std::string_view request);

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_REQUEST_TEXT_H_
