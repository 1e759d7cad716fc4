// SPDX-License-Identifier: MIT
// A plain client for tests of the command server: real sockets on
// 127.0.0.1, raw bytes in and out, nothing parsed.
#ifndef VELLUM_CMDSERVER_TEST_CLIENT_H_
#define VELLUM_CMDSERVER_TEST_CLIENT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace cmdserver::testing {

// A connected blocking socket (invalid when the connection failed).
platform::Socket Connect(uint16_t port);

// Sends all of `bytes`; false when the connection broke.
bool SendAll(platform::Socket& socket, std::string_view bytes);

// Reads until the server closes the connection or `timeout_ms` passes without
// data; *closed tells which.
std::string ReadUntilClosed(platform::Socket& socket, int timeout_ms = 5000,
                            bool* closed = nullptr);

// Connects, sends `request`, and returns everything the server sends before
// closing ("" when it closes without an answer).
std::string Exchange(uint16_t port, std::string_view request);

// "GET <target> HTTP/1.1" with the Host header of the server's own address
// and any further header lines ("Name: value\r\n" each).
std::string GetRequest(uint16_t port, std::string_view target, std::string_view headers = "");
// "POST <target>" with a form body and its Content-Length.
std::string PostRequest(uint16_t port, std::string_view target, std::string_view body);

// The body of a raw answer (after the first blank line).
std::string_view BodyOf(std::string_view answer);

// A port on 127.0.0.1 that nothing listens on now.
uint16_t FreePort();

}  // namespace cmdserver::testing

#endif  // VELLUM_CMDSERVER_TEST_CLIENT_H_
