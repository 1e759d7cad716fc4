// SPDX-License-Identifier: MIT
// Bytes of an open file that an answer sends after its text, straight from
// the file: a large book file or page is never held whole in memory. The
// range keeps the file open until the answer has gone out.
#ifndef VELLUM_CMDSERVER_FILE_RANGE_H_
#define VELLUM_CMDSERVER_FILE_RANGE_H_

#include <cstdint>
#include <memory>

#include "platform/random_access_file.h"

namespace cmdserver {

struct FileRange {
  // Null: no file bytes.
  std::shared_ptr<const platform::RandomAccessFile> file;
  uint64_t offset = 0;
  uint64_t length = 0;
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_FILE_RANGE_H_
