// SPDX-License-Identifier: MIT
// The shelf's string table: every text it shows, in English and Simplified
// Chinese, chosen by the user's language. Thread-safe.
#ifndef VELLUM_SHELF_SHELF_STRINGS_H_
#define VELLUM_SHELF_SHELF_STRINGS_H_

#include <string>

#include "platform/user_language.h"

namespace shelf {

enum ShelfStringId {
  kDownloadsFinished = 62004,  // finished downloads notice ("%d", "%s": count, names)
  kUpdateReady = 62008,        // an update waits: the offer's text
  kAppDisplayName = 62010,   // caption of every message box
  kUpdateTitle = 62011,        // an update waits: the offer's title
  kDownloadsAdded = 62012,     // new downloads notice ("%d", "%s": count, names)
  kDownloadFailed = 62013,   // a download request added nothing ("%s": the address)
  kOldVersionFound = 62014,  // an earlier program's library was found
  kServerUnreachable = 62015,  // the command server failed to start or to answer
  // Texts of this build: a program the shelf starts is not installed ("%s":
  // its file).
  kProgramMissing = 62101,
  // Texts of this program's own ("%s": a book's name, "%d": an HTTP status).
  kDownloadNotFound = 63001,  // the store does not have a book's container
  kDownloadRefused = 63002,   // the store refused it for another reason
  kAlreadyOnShelf = 63003,    // a book asked for again is already here
};

// `format` (a text of the table) with its "%d" and "%s" filled in order; a
// value never acts as a format of its own.
std::string FormatShelfString(const std::string& format, int number, const std::string& text);

// The text in the system code page.
std::string ShelfString(ShelfStringId id,
                        platform::UserLanguage language = platform::CurrentUserLanguage());

}  // namespace shelf

#endif  // VELLUM_SHELF_SHELF_STRINGS_H_
