// SPDX-License-Identifier: MIT
// The language the user reads the programs in, taken from the user's locale.
// Thread-safe.
#ifndef VELLUM_PLATFORM_USER_LANGUAGE_H_
#define VELLUM_PLATFORM_USER_LANGUAGE_H_

#include <string>

namespace platform {

// The programs carry texts in these two languages only.
enum class UserLanguage { kEnglish, kChinese };

// Chinese when the locale that decides messages (LC_ALL, else LC_MESSAGES,
// else LANG) names the Chinese language; English otherwise.
UserLanguage CurrentUserLanguage();

// The name of that locale as the system gives it ("zh_TW.UTF-8", "en_GB",
// "C"); empty when none is set.
std::string UserLocaleName();

}  // namespace platform

#endif  // VELLUM_PLATFORM_USER_LANGUAGE_H_
