// SPDX-License-Identifier: MIT
// The last-user file "UserInfo" in the per-user data folder: who last used a
// program, so that a program started by another one can go on as that user
// without asking. A scrambled XML document (layout in member_files.md).
//
// It holds the token, never the password: the Key element is written empty.
// Files written by earlier versions may still carry a password there, and it
// is still read. Values are XML-escaped. Thread-safe; the file is written
// through a temporary file and a rename (mode 0600).
#ifndef VELLUM_ACCOUNTS_LAST_USER_FILE_H_
#define VELLUM_ACCOUNTS_LAST_USER_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/signed_in_user.h"

namespace accounts {

std::string LastUserFilePath();

// What the file holds: the uid and the token; the
// password only in a file written by an earlier version; nid, hires, email
// and my_image when present (never written). The figures stay 0.
struct LastUser : SignedInUser {
  int64_t last_login = 0;
};

// The file's text before scrambling, for `uid` (UTF-8) and `token` at `now`.
std::string LastUserText(std::string_view uid, std::string_view token, int64_t now);

// False, and the file is left as it is, when `uid` is empty or blank.
bool WriteLastUser(std::string_view uid, std::string_view token, int64_t now,
                   const std::string& path = LastUserFilePath());

// nullopt when the file is missing or holds no LastLoginInfo.
std::optional<LastUser> ReadLastUser(const std::string& path = LastUserFilePath());

// The shelf's reading: an empty display name, Hires or e-mail reads as "--",
// an empty avatar as "Image1.gif".
std::optional<LastUser> ReadLastUserForShelf(const std::string& path = LastUserFilePath());

// The reader's reading: only a file written at most an hour before `now`,
// with a user ID (trimmed) that is not empty.
std::optional<LastUser> ReadLastUserForReader(int64_t now,
                                              const std::string& path = LastUserFilePath());

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_LAST_USER_FILE_H_
