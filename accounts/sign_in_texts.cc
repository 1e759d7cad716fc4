// SPDX-License-Identifier: MIT
#include "accounts/sign_in_texts.h"

namespace accounts {
namespace {

struct Entry {
  int id;
  std::string_view english;
  std::string_view chinese;
};

// Looked up by a linear scan in SignInText, so ids need not be in order; a duplicate id would
// never be reached, because the first match returns.
constexpr Entry kTexts[] = {
    {kMsgRetry, "For low net speed or Vellum server being busy, \r\nDo you want to retry?",
     "网速太慢或者服务器忙，是否重试？选择[是]重试，[否]退出。"},
    {kMsgNeedUserId, "Please input your user ID.", "请输入通行证."},
    {kMsgNeedPassword, "Please input your password", "请输入登录密码."},
    {kMsgSignInFailed, "Failed to sign in to server, please retry.", "登录失败，请重试."},
    {kMsgWrongPassword,
     "Vellum could not sign you in because the sign-in name you entered does not exist or your "
     "password is incorrect.",
     "用户不存在或者密码不正确."},
    {kMsgTitle, "Vellum Member Login", "维伦书会员登录"},
};

}  // namespace

// Any language other than Chinese gets the English text, so an unrecognised language still gets a
// readable message.
std::string_view SignInText(int id, platform::UserLanguage language) {
  for (const Entry& entry : kTexts)
    if (entry.id == id)
      return language == platform::UserLanguage::kChinese ? entry.chinese : entry.english;
  // An unknown id gives an empty view, not an error.
  return {};
}

std::string_view PageLanguageCode(platform::UserLanguage language) {
  // As in SignInText, every language but Chinese falls back to English ("en").
  return language == platform::UserLanguage::kChinese ? "zh-CN" : "en";
}

}  // namespace accounts
