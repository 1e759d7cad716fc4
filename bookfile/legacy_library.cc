// SPDX-License-Identifier: MIT
#include "bookfile/legacy_library.h"

#include <optional>

#include "common/file_routines.h"
#include "platform/code_page.h"
#include "platform/path_rules.h"
#include "platform/profile_file.h"
#include "platform/random_access_file.h"
#include "platform/registry.h"
#include "platform/roots.h"

namespace bookfile {
namespace {

constexpr char kProgramName[] = "Vellum.exe";
constexpr size_t kMaxRegistryText = 256;  // bytes, terminator included
constexpr size_t kDataDirBuffer = 259;
constexpr size_t kTitleBuffer = 128;
constexpr uint64_t kAlbumIdOffset = 12;
constexpr size_t kMaxAlbumId = 128;
constexpr char kEmptyDocument[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root />";

// The default value of a class key as the merged classes view reads it: the
// user's classes first, then the machine's. Texts that would not fit the
// reader's 256-byte buffer count as missing.
std::optional<std::string> ReadClassesDefault(const std::string& key) {
  const std::pair<platform::RegistryHive, std::string> views[] = {
      {platform::RegistryHive::kCurrentUser, "Software\\Classes\\" + key},
      {platform::RegistryHive::kLocalMachine, "SOFTWARE\\Classes\\" + key},
  };
  for (const auto& [hive, path] : views) {
    std::optional<platform::RegistryValue> value = platform::ReadRegistryValue(hive, path, "");
    if (!value) continue;
    if (value->type != platform::RegistryType::kString) return std::nullopt;
    std::string text = value->data.substr(0, value->data.find('\0'));
    if (text.size() + 1 > kMaxRegistryText) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

bool IsFolder(const std::string& path) {
  return common::GetPathKind(path) == platform::PathKind::kFolder;
}

bool IsFile(const std::string& path) {
  return common::GetPathKind(path) == platform::PathKind::kFile;
}

bool ValidIn(std::string_view text, unsigned code_page) {
  return platform::ConvertCodePage(text, code_page, platform::kCodePageUtf8).has_value();
}

// A text read from the earlier program's files, made fit for the book list:
// control bytes dropped, and a text that is not valid in the system code page
// repaired, so that a damaged file never costs the book its entry. A text
// that filled its reader's buffer (`filled`) may end in a character cut by
// the limit, which is dropped; otherwise the text is read as the earlier
// program's GBK, and failing that its non-ASCII bytes become "?".
std::string LegacyText(std::string_view raw, bool filled) {
  std::string text;
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) text += c;
  const unsigned code_page = platform::SystemCodePage();
  if (ValidIn(text, code_page)) return text;
  for (size_t cut = 1; filled && cut <= 3 && cut < text.size(); ++cut) {
    std::string_view kept(text.data(), text.size() - cut);
    if (ValidIn(kept, code_page)) return std::string(kept);
  }
  if (code_page != platform::kCodePageGbk) {
    if (auto converted = platform::ConvertCodePage(text, platform::kCodePageGbk, code_page))
      return *converted;
  }
  for (char& c : text)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return text;
}

// The id at byte 12 of "MMalbum": up to the first zero byte, at most 128
// bytes; whatever part of it the file holds.
std::string AlbumId(const std::string& path) {
  auto file = platform::RandomAccessFile::Open(path);
  if (!file) return std::string();
  char buffer[kMaxAlbumId];
  int64_t got = file->ReadAt(kAlbumIdOffset, sizeof buffer, buffer);
  if (got <= 0) return std::string();
  std::string_view id(buffer, static_cast<size_t>(got));
  size_t zero = id.find('\0');
  return LegacyText(id.substr(0, zero), zero == std::string_view::npos && id.size() == kMaxAlbumId);
}

}  // namespace

std::string InstallDirectoryFromCommand(std::string_view command) {
  size_t start = command.find_first_not_of(" \t\r\n\"");
  if (start == std::string_view::npos) return std::string();
  command.remove_prefix(start);
  command = command.substr(0, command.find_first_of("\"%"));
  while (!command.empty() && (command.back() == ' ' || command.back() == '\t'))
    command.remove_suffix(1);
  std::string_view name = kProgramName;
  if (command.size() < name.size() + 1) return std::string();
  std::string_view tail = command.substr(command.size() - name.size() - 1);
  if (tail[0] != platform::kPathSeparator) return std::string();
  for (size_t i = 0; i < name.size(); ++i)
    if ((tail[i + 1] | 0x20) != (name[i] | 0x20)) return std::string();
  return std::string(command.substr(0, command.size() - name.size() - 1));
}

std::string FindLegacyInstallDirectory() {
  std::optional<std::string> identifier = ReadClassesDefault(".bok");
  if (!identifier || identifier->empty()) return std::string();
  std::optional<std::string> command = ReadClassesDefault(*identifier + "\\Shell\\Open\\command");
  if (!command) return std::string();
  return InstallDirectoryFromCommand(*command);
}

LegacyLibrary::LegacyLibrary() : LegacyLibrary(FindLegacyInstallDirectory()) {}

LegacyLibrary::LegacyLibrary(std::string install_directory)
    : install_directory_(std::move(install_directory)) {
  document_.SetTextLocal(kEmptyDocument);
}

void LegacyLibrary::ScanLegacyLibrary() {
  if (install_directory_.empty()) return;
  books_.clear();
  auto data = [this](const std::string& name) {
    return common::JoinPath(install_directory_, name);
  };
  if (IsFolder(data("data"))) ScanDataFolder(data("data"));
  for (int i = 1; i <= 5; ++i) {
    std::string first = data("data" + std::to_string(i));
    if (IsFolder(first)) ScanDataFolder(first);
    for (int j = 1; j <= 9; ++j) {
      std::string second = first + std::to_string(j);
      if (IsFolder(second)) ScanDataFolder(second);
    }
  }
  for (int i = 6; i <= 7; ++i) {
    std::string folder = data("data" + std::to_string(i));
    if (!IsFolder(folder)) break;
    ScanDataFolder(folder);
  }
  found_ = !books_.empty();
  if (found_) BuildDocument();
}

void LegacyLibrary::ScanDataFolder(const std::string& data_folder) {
  // The earlier program could keep a data folder's books elsewhere. Only a
  // whole path is followed: a relative one would depend on the current folder.
  std::string books_folder = data_folder;
  std::string redirect = platform::ReadProfileString(
      common::JoinPath(data_folder, "BKSPROF.DAT"), "common", "DataDir", "", kDataDirBuffer);
  if (!redirect.empty() && platform::IsAbsolutePath(redirect)) books_folder = redirect;

  for (int n = 0;; ++n) {
    std::string folder = common::JoinPath(books_folder, std::to_string(n));
    if (!IsFolder(folder)) break;
    std::string main_page = common::JoinPath(common::JoinPath(folder, "_HTML_"), "Main.kfy");
    if (!IsFile(main_page)) continue;
    LegacyBook book;
    book.folder = folder;
    book.id = AlbumId(common::JoinPath(folder, "MMalbum"));
    std::string title = platform::ReadProfileString(common::JoinPath(folder, "Index.dat"),
                                                    "S_Chinese", "Name", "", kTitleBuffer);
    book.title = LegacyText(title, title.size() + 1 == kTitleBuffer);
    if (book.title.empty()) book.title = book.id;
    books_.push_back(std::move(book));
  }
}

std::string LegacyLibrary::DocumentText() const {
  std::string text = document_.Text();
  if (text.starts_with("<?xml")) {
    size_t end = text.find("?>");
    text.erase(0, end == std::string::npos ? text.size() : end + 2);
  }
  return text;
}

void LegacyLibrary::BuildDocument() {
  common::XmlDomDocument& doc = document_;
  doc.SetTextLocal(kEmptyDocument);
  if (!doc.NextElement("root")) doc.AddElement("root");
  doc.EnterElement();
  doc.AddElement("searchinfo");
  doc.SetAttribute("count", static_cast<int64_t>(books_.size()));
  doc.SetAttribute("pagecount", 1);
  doc.SetAttribute("page", 1);
  doc.AddElement("BookList");
  for (const LegacyBook& book : books_) {
    doc.EnterElement();
    doc.AddElement("BookInfo");
    doc.SetAttribute("id", book.id);
    doc.SetAttribute("language", "cn");
    doc.EnterElement();
    const std::pair<const char*, std::string_view> children[] = {
        {"seriestitle", "-"}, {"title", book.title},     {"volume", "0"},
        {"country", "China"}, {"author", "-"},           {"issuer", "-"},
        {"translator", "-"},  {"copyright", "-"},        {"description", book.title},
        {"keywords", "-"},    {"filePath", book.folder},
    };
    for (const auto& [name, value] : children) doc.AddElement(name, value);
    doc.LeaveElement();
    doc.LeaveElement();
  }
}

}  // namespace bookfile
