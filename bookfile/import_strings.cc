// SPDX-License-Identifier: MIT
#include "bookfile/import_strings.h"

namespace bookfile {

// Any language other than kChinese gets English, and unknown ids get an empty view. Every text is
// a string literal, so the returned views stay valid.
std::string_view ImportString(int id, platform::UserLanguage language) {
  const bool chinese = language == platform::UserLanguage::kChinese;
  switch (id) {
    case kFileNameColumnString:
      return chinese ? "文件名" : "Filename";
    case kSizeColumnString:
      return chinese ? "大小" : "Size";
    case kFileFilterString:
      return chinese ? "维伦书文件(*.vellum)|*.vellum|" : "Vellum File(*.vellum)|*.vellum|";
    case kImportFailedString:
      return chinese ? "以下文件由于文件格式不对，无法完成导入：\r\n"
                     : "Because of wrong file format, following file(s) can't import into "
                       "Shelf: \r\n";
    default:
      return {};
  }
}

std::string ImportFailureMessage(const std::vector<std::string>& failed,
                                 platform::UserLanguage language) {
  std::string text(ImportString(kImportFailedString, language));
  // String 62009 already ends in CR LF, so {"/a"} gives the header then "/a\r\n", and an empty
  // list gives only the header.
  for (const std::string& path : failed) text += path + "\r\n";
  return text;
}

}  // namespace bookfile
