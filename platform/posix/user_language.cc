// SPDX-License-Identifier: MIT
#include "platform/user_language.h"

#include <cstdlib>
#include <string_view>

namespace platform {

UserLanguage CurrentUserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    return std::string_view(value).starts_with("zh") ? UserLanguage::kChinese
                                                     : UserLanguage::kEnglish;
  }
  return UserLanguage::kEnglish;
}

}  // namespace platform
