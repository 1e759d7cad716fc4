// SPDX-License-Identifier: MIT
// The sign-in page's messages and title, in English and Simplified Chinese
// (UTF-8). Thread-safe.
#ifndef VELLUM_ACCOUNTS_SIGN_IN_TEXTS_H_
#define VELLUM_ACCOUNTS_SIGN_IN_TEXTS_H_

#include <string_view>

#include "platform/user_language.h"

namespace accounts {

inline constexpr int kMsgRetry = 3002;           // Yes/No
inline constexpr int kMsgNeedUserId = 3003;
inline constexpr int kMsgNeedPassword = 3004;
inline constexpr int kMsgSignInFailed = 3005;
inline constexpr int kMsgWrongPassword = 3006;
inline constexpr int kMsgTitle = 3008;

// The text of string `id` in `language`; empty for an unknown id.
std::string_view SignInText(int id, platform::UserLanguage language);

// The language code the page uses for its own labels: "en" or "zh-CN".
std::string_view PageLanguageCode(platform::UserLanguage language);

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_SIGN_IN_TEXTS_H_
