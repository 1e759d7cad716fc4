// SPDX-License-Identifier: MIT
// The shelf's string table: every text it shows, in English and Simplified
// Chinese, chosen by the user's language. Thread-safe.
#ifndef VELLUM_SHELF_SHELF_STRINGS_H_
#define VELLUM_SHELF_SHELF_STRINGS_H_

#include <string>

#include "platform/user_language.h"

namespace shelf {

enum ShelfStringId {
  kUpdateReady = 62008,      // the update offer's tip and balloon text
  kUpdateTitle = 62011,      // the update offer's balloon title
  kAppDisplayName = 62010,   // caption of every message box
  kDownloadFailed = 62013,   // a download request added nothing ("%s": the address)
  kOldVersionFound = 62014,  // an earlier program's library was found
  kServerUnreachable = 62015,  // the command server failed to start or to answer
};

// The text in the system code page.
std::string ShelfString(ShelfStringId id,
                        platform::UserLanguage language = platform::CurrentUserLanguage());

}  // namespace shelf

#endif  // VELLUM_SHELF_SHELF_STRINGS_H_
