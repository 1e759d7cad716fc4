// SPDX-License-Identifier: MIT
// The shelf's string table: every text it shows, in English and Simplified
// Chinese, chosen by the user's language. Thread-safe.
#ifndef VELLUM_SHELF_SHELF_STRINGS_H_
#define VELLUM_SHELF_SHELF_STRINGS_H_

#include <string>

#include "platform/user_language.h"

namespace shelf {

enum ShelfStringId {
  kAppDisplayName = 62010,   // caption of every message box
  kDownloadFailed = 62013,   // a download request added nothing ("%s": the address)
  kOldVersionFound = 62014,  // an earlier program's library was found
  kServerUnreachable = 62015,  // the command server failed to start or to answer
  // Texts of this program's own ("%s": a book's name, "%d": an HTTP status).
  kDownloadNotFound = 63001,  // the store does not have a book's container
  kDownloadRefused = 63002,   // the store refused it for another reason
  kAlreadyOnShelf = 63003,    // a book asked for again is already here
};

// The text in the system code page.
std::string ShelfString(ShelfStringId id,
                        platform::UserLanguage language = platform::CurrentUserLanguage());

}  // namespace shelf

#endif  // VELLUM_SHELF_SHELF_STRINGS_H_
