// SPDX-License-Identifier: MIT
// Where the reader's command server listens: the first free port from the
// reader's first port in steps of two, up to 65535. The reader's ports lie
// apart from the shelf's, so both run side by side. Thread-safe.
#ifndef VELLUM_READER_READER_PORTS_H_
#define VELLUM_READER_READER_PORTS_H_

#include <cstdint>

#include "cmdserver/first_port.h"

namespace reader {

inline constexpr uint16_t kDefaultReaderFirstPort = 10400;
// Environment variable and machine value that move the first port.
inline constexpr char kReaderFirstPortVariable[] = "VELLUM_READER_FIRST_PORT";
inline constexpr char kReaderFirstPortValue[] = "ReaderFirstPort";

// VELLUM_READER_FIRST_PORT, else the machine value ReaderFirstPort, else the
// built-in first port.
uint16_t ReaderFirstPort();

// Every port from `first_port` in steps of two that stays below 65536.
cmdserver::PortPolicy ReaderPortPolicy(uint16_t first_port);

}  // namespace reader

#endif  // VELLUM_READER_READER_PORTS_H_
