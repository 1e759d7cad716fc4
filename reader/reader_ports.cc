// SPDX-License-Identifier: MIT
#include "reader/reader_ports.h"

namespace reader {

uint16_t ReaderFirstPort() {
  return cmdserver::FirstServerPort(kReaderFirstPortVariable, kReaderFirstPortValue,
                                    kDefaultReaderFirstPort);
}

// For first port 10400 and a step of two, (65535 - 10400) / 2 + 1 = 27568 attempts, so the last
// port tried is 65534.
cmdserver::PortPolicy ReaderPortPolicy(uint16_t first_port) {
  cmdserver::PortPolicy policy;
  policy.first_port = first_port;
  policy.attempts = (65535 - first_port) / cmdserver::kPortStep + 1;
  return policy;
}

}  // namespace reader
