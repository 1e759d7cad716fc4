// SPDX-License-Identifier: MIT
// The reader's string table: every text it shows, in English and Simplified
// Chinese, chosen by the user's language. Thread-safe.
#ifndef VELLUM_READER_READER_STRINGS_H_
#define VELLUM_READER_READER_STRINGS_H_

#include <string>

#include "platform/user_language.h"

namespace reader {

enum ReaderStringId {
  kBookWrecked = 32001,        // the container or its file list cannot be read
  kUnknownOpenError = 32004,   // any other failure to open the book
  kSignInFailed = 32005,       // no user after the sign-in
  kBadInstallation = 32006,    // own path unknown, or no server address
  kVersionFormat = 32009,      // "%d.%d.%d.%d" of the reader's version
  kTimeFormat = 32010,         // the book's modification time
  kCompanyInfo = 32011,        // who publishes the reader
  kNoConnection = 32012,       // an online book's address gave no download
  kProgramName = 32013,
  kFirewallBlocked = 32016,    // the command server failed to start or to answer
  kOnlineEditionOnly = 32017,  // no book named and no shelf installed
  kAppDisplayName = 62010,     // caption of every message box
};

// The text in the system code page.
std::string ReaderString(ReaderStringId id,
                         platform::UserLanguage language = platform::CurrentUserLanguage());

}  // namespace reader

#endif  // VELLUM_READER_READER_STRINGS_H_
