// SPDX-License-Identifier: MIT
// The control's texts in the user's language. Thread-safe.
#ifndef VELLUM_CONTROL_CONTROL_STRINGS_H_
#define VELLUM_CONTROL_CONTROL_STRINGS_H_

#include <string>
#include <string_view>

#include "platform/user_language.h"

namespace control {

inline constexpr char kMessageCaption[] = "Vellum 10";
inline constexpr char kAboutCaption[] = "About VellumControl";
inline constexpr char kAboutText[] = "VellumControl Control, Version 10.2";

// String 205 for `local_path`: the reader's file is locked.
std::string FileLockedMessage(std::string_view local_path, platform::UserLanguage language);

// The progress dialog's caption and its button.
std::string_view ProgressCaption(platform::UserLanguage language);
std::string_view CancelButtonText(platform::UserLanguage language);

}  // namespace control

#endif  // VELLUM_CONTROL_CONTROL_STRINGS_H_
