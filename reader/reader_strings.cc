// SPDX-License-Identifier: MIT
#include "reader/reader_strings.h"

#include "common/codecs.h"

namespace reader {
namespace {

// One row of the string table: both texts are string literals, so the table owns nothing and lives
// for the whole program.
struct Entry {
  ReaderStringId id;
  const char* english;
  const char* chinese;  // UTF-8
};

// ReaderString takes the first row whose id matches, so a repeated id would hide its later rows;
// every ReaderStringId enumerator has exactly one row here.
constexpr Entry kTable[] = {
    {kBookWrecked, "This book file is wrecked, please downlaod again form Vellum website.",
     "您要阅读的维伦书文件已遭破坏，无法阅读，请重新下载。"},
    {kUnknownOpenError, "For unknown error, this book can't be open.",
     "未知错误，请联系维伦书客服人员。"},
    {kSignInFailed, "Failed to sign in, please retry to sign in.", "登录失败,请重试!"},
    {kBadInstallation,
     "Vellum has been incorrectly installed.\r\nTo properly uninstall, you must run setup.exe "
     "again.",
     "软件安装不完全，请重新安装！"},
    {kVersionFormat, "Version: %d.%d.%d.%d", "版本: %d.%d.%d.%d"},
    {kTimeFormat, "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%S"},
    {kCompanyInfo, "Vellum Digital Publishing", "维伦数字出版"},
    {kNoConnection, "Failed to connect to Vellum server! Please check your net work.",
     "无法连接到服务器，请检查是否网络连通！"},
    {kProgramName, "Vellum Reader", "维伦书阅读器"},
    {kFirewallBlocked,
     "Because of blocking by Firewall, Failed to link to Vellum Data server. \r\n"
     "Please to close Firewall software and Retry.",
     "无法连接到维伦书数据服务器，可能是被防火墙阻挡。\r\n请重新设置杀毒软件和防火墙软件，然后再次打开图书。"
     "\r\n网站上的“防火墙设置帮助”页面说明了设置方法。\r\n是否现在打开该页面？"},
    {kOnlineEditionOnly,
     "Attention: this edition of Vellum Reader reads online books only.\r\n"
     "To read the books on your computer you need Vellum Shelf.\r\n"
     "Would you like to download it now?",
     "注意：本版本的维伦书阅读器只能阅读在线图书。\r\n阅读本机上的图书需要完整版的维伦书软件。\r\n"
     "是否现在下载完整版？"},
    {kAppDisplayName, "Vellum 10", "Vellum 10"},
};

}  // namespace

// A linear scan of the table. Only kChinese selects the Chinese text, which is converted from
// UTF-8 to the system code page; any other language gets the English literal as it stands.
std::string ReaderString(ReaderStringId id, platform::UserLanguage language) {
  for (const Entry& entry : kTable) {
    if (entry.id != id) continue;
    if (language == platform::UserLanguage::kChinese) return common::Utf8ToAnsi(entry.chinese);
    return entry.english;
  }
  // Reached only for a number cast to ReaderStringId that no row carries; the caller then gets an
  // empty text.
  return std::string();
}

}  // namespace reader
