// SPDX-License-Identifier: MIT
// Which copy of a container the server holds: its length and validators.
// A download resumes only against the copy it started from.
#ifndef VELLUM_DOWNLOADS_COPY_IDENTITY_H_
#define VELLUM_DOWNLOADS_COPY_IDENTITY_H_

#include <cstdint>
#include <string>

namespace downloads {

struct CopyIdentity {
  int64_t length = -1;
  std::string etag;           // as sent, quotes and weakness mark included; "" when absent
  std::string last_modified;  // as sent; "" when absent
  bool known = true;          // false for a record that never noted its copy

  // Same copy: both known, same length, same ETag and same Last-Modified
  // (absent counts as a value, so a validator that comes or goes counts as a
  // change). Without validators on either side, the length alone decides.
  bool SameAs(const CopyIdentity& other) const {
    return known && other.known && length == other.length && etag == other.etag &&
           last_modified == other.last_modified;
  }
};

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_COPY_IDENTITY_H_
