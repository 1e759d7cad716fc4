// SPDX-License-Identifier: MIT
#include "control/control_strings.h"

namespace control {
namespace {

// Picks each user-facing text by language: Chinese when the user's language is Chinese, English
// for any other. FileLockedMessage puts the file path into its template in place of the one %s.
bool Chinese(platform::UserLanguage language) {
  return language == platform::UserLanguage::kChinese;
}

}  // namespace

std::string FileLockedMessage(std::string_view local_path, platform::UserLanguage language) {
  std::string text = Chinese(language)
                         ? "文件\"%s\"已被锁定。\n如果该文件正在运行，请先关闭之，然后按“确定”。"
                         : "Fialed to update file: \"%s\"¡£\n\r If this file is running, please "
                           "close it, then click button \"OK\".";
  // Only the first %s is replaced, and the path goes in as is, so a % inside it is not read as a
  // format.
  text.replace(text.find("%s"), 2, local_path);
  return text;
}

std::string_view ProgressCaption(platform::UserLanguage language) {
  return Chinese(language) ? "正在初始化组件，请稍后......"
                           : "On initializing control,please waiting...";
}

std::string_view CancelButtonText(platform::UserLanguage language) {
  return Chinese(language) ? "取消" : "Cancel";
}

}  // namespace control
