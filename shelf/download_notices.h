// SPDX-License-Identifier: MIT
// The texts of the shelf's download notices: the books just added to the
// download list and the books that finished downloading, each with its
// short list of names. Names arrive in UTF-8 and the texts are in the
// system code page, like every text of the string table. Thread-safe.
#ifndef VELLUM_SHELF_DOWNLOAD_NOTICES_H_
#define VELLUM_SHELF_DOWNLOAD_NOTICES_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/user_language.h"

namespace shelf {

// "A"; "A, B."; "A, B, C."; four or more: "A, B, C, ...".
std::string AddedNamesList(const std::vector<std::string>& names);
// "A"; "A,B"; "A,B,C"; four or more: "A,B,C,...".
std::string FinishedNamesList(const std::vector<std::string>& names);

// Message 62012 for the books added to the download list; std::nullopt when
// there are none.
std::optional<std::string> AddedDownloadsNotice(
    const std::vector<std::string>& names,
    platform::UserLanguage language = platform::CurrentUserLanguage());
// Message 62004 for the finished-list answer of the download center
// (`<Root><File name="..."/>...</Root>`); std::nullopt when it names no file.
std::optional<std::string> FinishedDownloadsNotice(
    const std::string& finished_answer,
    platform::UserLanguage language = platform::CurrentUserLanguage());

}  // namespace shelf

#endif  // VELLUM_SHELF_DOWNLOAD_NOTICES_H_
