// SPDX-License-Identifier: MIT
#include "shelf/shelf_strings.h"

#include "common/codecs.h"

namespace shelf {
namespace {

// One message in both languages, keyed by id.
struct Entry {
  ShelfStringId id;
  const char* english;
  const char* chinese;  // UTF-8
};

// Looked up by linear scan, so an id listed twice resolves to its first entry; the %d and %s marks
// are filled by FormatShelfString.
constexpr Entry kTable[] = {
    {kDownloadsFinished,
     "%d book(s), including %s, finished downloading. Do you want to check on shelf?",
     "您有%d本书（%s）已经下载完成，是否现在去书架察看？"},
    {kUpdateReady, "A new version of Vellum is ready. Click here to install it.",
     "新版本的Vellum已经准备好，点击这里安装。"},
    {kUpdateTitle, "Vellum update", "Vellum 更新"},
    {kDownloadsAdded,
     "%d book(s), including %s, begin to downoad in Download Center. \r\n"
     "Do you want to open Download Center?",
     "已经有%d本书（%s）添加到下载列表，\r\n是否现在去下载管理器察看？"},
    {kProgramMissing, "Vellum cannot open this book: %s is not installed.",
     "无法打开这本书：没有安装%s。"},
    {kAppDisplayName, "Vellum 10", "Vellum 10"},
    {kDownloadFailed,
     "Because of network error, Vellum Carrier can't download file for following URL:\r\n %s. ",
     "由于网络原因，无法完成以下任务下载：\r\n %s\r\n\r\n请联系客服！"},
    {kOldVersionFound,
     "Atttention:\r\n\r\n There is an old version of Vellum system installed in your computer. "
     "If you want to read the books which can be opened through this new Vellum version, "
     "\r\nplease don't uninstall the old version.",
     "特别提示：\r\n\r\n  软件检测到您安装过旧版本的Vellum软件，\r\n在本软件的分类选项卡中您可以找到并正常阅读"
     "\r\n已经下载的书籍，如果您想一直阅读旧版本书籍\r\n请不要删除旧版Vellum软件的安装目录，祝您\r\n阅读愉快！"},
    {kDownloadNotFound,
     "The book \"%s\" could not be downloaded: the store does not have it (HTTP %d).",
     "无法下载《%s》：书店没有这本书（HTTP %d）。"},
    {kDownloadRefused,
     "The book \"%s\" could not be downloaded: the store refused it (HTTP %d).",
     "无法下载《%s》：书店拒绝了请求（HTTP %d）。"},
    {kAlreadyOnShelf,
     "The book \"%s\" is already on your shelf; nothing was downloaded.",
     "《%s》已在书架上，无需下载。"},
    {kServerUnreachable,
     "Because of blocking by Firewall, Failed to link to Vellum Data server. \r\n"
     "Please to close Firewall software and Retry.",
     "无法连接到Vellum数据服务器，可能是被防火墙阻挡。\r\n请重新设置杀毒软件和防火墙软件，然后再次启动“Vellum 10”。"
     "\r\n网站上的“防火墙设置帮助”页面说明了设置方法。\r\n是否现在打开该页面？"},
};

}  // namespace

// Chinese text is converted from UTF-8 with Utf8ToAnsi, every other language gets the English
// text, and an id missing from the table gives an empty string.
std::string ShelfString(ShelfStringId id, platform::UserLanguage language) {
  for (const Entry& entry : kTable) {
    if (entry.id != id) continue;
    if (language == platform::UserLanguage::kChinese) return common::Utf8ToAnsi(entry.chinese);
    return entry.english;
  }
  return std::string();
}

// Replaces only the first %d with number and the first %s with text; later marks and other %
// sequences are copied literally. Example: "%d of %d, %s" with 3 and "x" gives "3 of %d, x".
std::string FormatShelfString(const std::string& format, int number, const std::string& text) {
  std::string out;
  bool number_used = false;
  bool text_used = false;
  for (size_t i = 0; i < format.size(); ++i) {
    // The bound check lets a trailing % fall through and be copied as is.
    if (format[i] == '%' && i + 1 < format.size()) {
      char kind = format[i + 1];
      if (kind == 'd' && !number_used) {
        out += std::to_string(number);
        number_used = true;
        // Skips the kind letter; the inserted number or text is never rescanned, so a % inside
        // text stays literal.
        ++i;
        continue;
      }
      if (kind == 's' && !text_used) {
        out += text;
        text_used = true;
        ++i;
        continue;
      }
    }
    // Any character not consumed as a mark, including an unused %, is copied unchanged.
    out += format[i];
  }
  return out;
}

}  // namespace shelf
