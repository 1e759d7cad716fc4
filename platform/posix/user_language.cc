// SPDX-License-Identifier: MIT
#include "platform/user_language.h"

#include <cstdlib>
#include <string_view>

namespace platform {

UserLanguage CurrentUserLanguage() {
  // A locale name starting with "zh", such as "zh_CN.UTF-8", means Chinese; any other name, even
  // an empty one, means English.
  return UserLocaleName().starts_with("zh") ? UserLanguage::kChinese : UserLanguage::kEnglish;
}

std::string UserLocaleName() {
  // The first variable that is set and non-empty wins, in this order.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return std::string();
}

}  // namespace platform
