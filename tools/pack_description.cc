// SPDX-License-Identifier: MIT
#include "tools/pack_description.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "bookfile/ascii_text.h"
#include "bookfile/plain_name.h"
#include "common/file_routines.h"
#include "common/xml_dom_document.h"
#include "platform/file_system.h"

namespace tools {
namespace {

constexpr uint64_t kMaxCoverBytes = 16 << 20;
// Room left for the header below the 2 GiB that 32-bit offsets can address.
constexpr uint64_t kMaxDataBytes = (uint64_t{1} << 31) - (uint64_t{64} << 20);

bool Fail(std::string* error, std::string reason) {
  *error = std::move(reason);
  return false;
}

// Text of main's first child named `name`; the positions are the same afterwards.
std::string ChildText(common::XmlDomDocument& doc, std::string_view name) {
  doc.EnterElement();
  std::string text = doc.NextElement(name) ? doc.Data() : std::string();
  doc.Rewind();
  doc.LeaveElement();
  return text;
}

bool ReadBookInfo(common::XmlDomDocument& doc, const std::string& base_folder,
                  PackedBookInfo* info, std::string* error) {
  info->language = doc.Attribute("language");
  if (!bookfile::IsPlainName(info->language))
    return Fail(error, "bookinfo language \"" + info->language + "\" is not a plain name");
  info->cx = doc.Attribute("cx");
  info->cy = doc.Attribute("cy");
  info->seriestitle = ChildText(doc, "seriestitle");
  info->title = ChildText(doc, "title");
  info->volume = ChildText(doc, "volume");
  info->author = ChildText(doc, "author");
  info->country = ChildText(doc, "country");
  info->issuer = ChildText(doc, "issuer");
  info->translator = ChildText(doc, "translator");
  info->copyright = ChildText(doc, "copyright");
  info->keywords = ChildText(doc, "keywords");
  info->description = ChildText(doc, "description");

  doc.EnterElement();
  if (doc.NextElement("Category")) info->category_xml = doc.ElementText();
  doc.Rewind();
  while (doc.NextElement("cover")) {
    std::string kind = doc.Attribute("kind");
    if (kind != "spine1" && kind != "thumb" && kind != "frontcover" && kind != "backcover")
      return Fail(error, "unknown cover kind \"" + kind + "\"");
    std::string src = common::JoinPath(base_folder, common::ToNativeSeparators(doc.Attribute("src")));
    std::optional<std::string> bytes = platform::ReadWholeFile(src, kMaxCoverBytes);
    if (!bytes) return Fail(error, "cannot read cover image " + src);
    info->covers[kind] = std::move(*bytes);
  }
  doc.Rewind();
  doc.LeaveElement();
  return true;
}

void ListFolderFiles(const std::string& folder, const std::string& prefix,
                     std::vector<std::pair<std::string, std::string>>* files, bool* ok) {
  auto entries = platform::ListFolder(folder);
  if (!entries) {
    *ok = false;
    return;
  }
  for (const platform::FolderEntry& e : *entries) {
    if (e.is_symlink) continue;
    std::string path = common::JoinPath(folder, e.name);
    std::string name = prefix.empty() ? e.name : prefix + "\\" + e.name;
    if (e.is_folder)
      ListFolderFiles(path, name, files, ok);
    else
      files->emplace_back(std::move(name), std::move(path));
  }
}

}  // namespace

bool ParsePackDescription(const std::string& text, const std::string& base_folder,
                          BookPackage* book, std::string* error) {
  common::XmlDomDocument doc;
  if (!doc.SetText(text)) return Fail(error, "the description is not XML: " + doc.LastError());
  if (!doc.NextElement("book")) return Fail(error, "the description has no book element");
  book->id = doc.Attribute("id");
  if (!bookfile::IsPlainName(book->id))
    return Fail(error, "book id \"" + book->id + "\" is missing or not a plain name");
  book->version = doc.Attribute("version");
  book->default_language = doc.Attribute("DefaultLanguage");
  if (!book->default_language.empty() && !bookfile::IsPlainName(book->default_language))
    return Fail(error, "DefaultLanguage is not a plain name");
  book->default_category_id = doc.Attribute("DefaultCategoryID");
  book->stream_flag = doc.Attribute("StreamFlag");
  book->modify_time = doc.Attribute("ModifyTime");
  if (book->modify_time.empty()) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    book->modify_time = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  }
  book->contents_src = common::ToStoredSeparators(doc.Attribute("contents"));

  doc.EnterElement();
  while (doc.NextElement("bookinfo")) {
    PackedBookInfo info;
    if (!ReadBookInfo(doc, base_folder, &info, error)) return false;
    book->bookinfos.push_back(std::move(info));
  }
  return true;
}

bool AddFolderFiles(const std::string& folder, BookPackage* book, std::string* error) {
  std::vector<std::pair<std::string, std::string>> files;  // name in the book, path
  bool ok = true;
  ListFolderFiles(folder, "", &files, &ok);
  if (!ok) return Fail(error, "cannot read the folder " + folder + " or one below it");
  std::sort(files.begin(), files.end());
  uint64_t total = 0;
  for (auto& [name, path] : files) {
    std::optional<std::string> data = platform::ReadWholeFile(path, kMaxDataBytes - total);
    if (!data) return Fail(error, "cannot read " + path + ", or the book is too large");
    total += data->size();
    book->files.push_back({std::move(name), std::move(*data)});
  }
  return true;
}

bool CheckPackage(const BookPackage& book, std::string* error) {
  if (book.contents_src.empty()) return true;
  bool found = std::any_of(book.files.begin(), book.files.end(), [&](const PackedFile& f) {
    return bookfile::EqualsIgnoreCase(f.name, book.contents_src);
  });
  return found || Fail(error, "the contents document " + book.contents_src + " is not among the files");
}

}  // namespace tools
