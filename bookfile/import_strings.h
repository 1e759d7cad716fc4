// SPDX-License-Identifier: MIT
// The import dialog's entries of the string table, in the programs' two
// languages. The texts are UTF-8. Stateless, thread-safe.
#ifndef VELLUM_BOOKFILE_IMPORT_STRINGS_H_
#define VELLUM_BOOKFILE_IMPORT_STRINGS_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/user_language.h"

namespace bookfile {

inline constexpr int kFileNameColumnString = 62000;   // "Filename"
inline constexpr int kSizeColumnString = 62001;       // "Size"
inline constexpr int kFileFilterString = 62002;       // the file-open dialog's filter
inline constexpr int kImportFailedString = 62009;     // the failed-import message

// The text of string `id` (one of the constants above); empty for other ids.
std::string_view ImportString(int id, platform::UserLanguage language);

// String 62009 followed by every failed path, each followed by CR LF.
std::string ImportFailureMessage(const std::vector<std::string>& failed,
                                 platform::UserLanguage language);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_IMPORT_STRINGS_H_
