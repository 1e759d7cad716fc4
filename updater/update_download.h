// SPDX-License-Identifier: MIT
// One fetch of an update file, streamed to a file as it arrives, so memory
// does not grow with the file: the body is checked on the way (length, CRC-32,
// SHA-256, computed and written on the writer's thread while the next bytes
// arrive) and the fetch stops as soon as it passes the listed length.
//
// A fetch has two halves. ReceiveFile returns once the last byte has arrived,
// while the writer may still be writing and checking the file, so the next
// file can be received meanwhile (over the same connection, through one
// HttpSession); AwaitFetchedFile waits for the writer and gives the outcome.
// Calls may run on several threads at once, each with a writer and a session
// of its own.
#ifndef VELLUM_UPDATER_UPDATE_DOWNLOAD_H_
#define VELLUM_UPDATER_UPDATE_DOWNLOAD_H_

#include <cstdint>
#include <optional>
#include <string>

#include "common/http_transfer.h"
#include "updater/digesting_file_writer.h"
#include "updater/file_digest.h"

namespace updater {

// A fetch whose bytes have arrived.
struct ReceivedFile {
  bool begun = false;     // the file was made and handed to the writer
  bool complete = false;  // the whole answer arrived
  bool too_long = false;  // more bytes came than the listed length; the rest was not read
};

struct FetchedFile {
  bool answered = false;   // an answer arrived (whatever its bytes)
  bool too_long = false;   // more bytes came than `max_length`; the rest was not read
  FileCheck check;         // of what was written
};

// GETs `url` through `session` into `path` (created or emptied) through
// `writer`, reading at
// most `max_length` body bytes, and ends the file in the writer. The file is
// not flushed to the disk: a staged file is checked against its digest again
// before it is installed, so a copy torn by a power loss is refused then
// rather than paid for on every download.
ReceivedFile ReceiveFile(const std::string& url, const std::string& path, uint64_t max_length,
                         common::HttpSession& session, DigestingFileWriter& writer);

// The outcome of `received` once `writer` has written its file.
// REQUIRES: received fetches are awaited in the order they were received.
FetchedFile AwaitFetchedFile(const ReceivedFile& received, DigestingFileWriter& writer);

}  // namespace updater

#endif  // VELLUM_UPDATER_UPDATE_DOWNLOAD_H_
