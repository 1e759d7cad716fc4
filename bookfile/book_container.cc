// SPDX-License-Identifier: MIT
#include "bookfile/book_container.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bookfile/ascii_text.h"
#include "bookfile/cover_image.h"
#include "bookfile/plain_name.h"
#include "common/codecs.h"
#include "common/file_routines.h"
#include "common/xml_dom_document.h"
#include "platform/path_rules.h"

namespace bookfile {
namespace {

// Prefixed to the Category element's text, so that category_document is a standalone XML document.
constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";

// The `display` images of one bookinfo, written once the header is accepted.
struct PendingImages {
  std::string language;
  // `kind` views an entry of kCoverImageKinds; the data is the element's base64 text.
  std::vector<std::pair<std::string_view, std::string>> images;  // kind, base64
};

// Text of the main element's first child named `name`, read from inside the
// main element; the positions are the same afterwards.
std::string ChildText(common::XmlDomDocument& doc, std::string_view name) {
  // Must be called while positioned on an element. An absent child gives an empty string.
  doc.EnterElement();
  std::string text = doc.NextElement(name) ? doc.Data() : std::string();
  doc.Rewind();
  doc.LeaveElement();
  return text;
}

}  // namespace

bool BookContainer::Fail(std::string reason) {
  // Returns false so that callers can write `return Fail(...)` in a single step.
  error_ = std::move(reason);
  return false;
}

bool BookContainer::Open(std::string_view path, const std::string& program_directory) {
  // Header, file and error are all reset first, so a failed Open keeps nothing from an earlier
  // book.
  header_ = BookHeader();
  file_.reset();
  error_.clear();

  while (!path.empty() && path.front() == '"') path.remove_prefix(1);
  while (!path.empty() && path.back() == '"') path.remove_suffix(1);
  // Surrounding quotes are stripped. A relative path is joined to `program_directory` only when
  // that directory is given.
  std::string full(path);
  if (!platform::IsAbsolutePath(full) && !program_directory.empty())
    full = common::JoinPath(program_directory, full);
  header_.path = full;

  file_ = platform::RandomAccessFile::Open(full);
  if (!file_) return Fail("cannot open " + full);
  const uint64_t length = file_->size();
  // Checked before the cast to int64_t, so `file_length` cannot wrap.
  if (length > static_cast<uint64_t>(kMaxContainerLength))
    return Fail("the file is too large to be a book container");
  header_.file_length = static_cast<int64_t>(length);

  // The header runs up to the first zero byte, or to the end of the file.
  std::string text;
  // Reads 64 KB blocks and scans each one for the first zero byte. The size limit is checked
  // before every append, so memory stays bounded even when a file has no zero.
  std::vector<char> block(64 * 1024);
  for (uint64_t pos = 0; pos < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), length - pos));
    int64_t got = file_->ReadAt(pos, want, block.data());
    if (got < 0) return Fail("cannot read " + full);
    if (got == 0) break;  // the file shrank since it was opened
    const void* zero = memchr(block.data(), 0, static_cast<size_t>(got));
    size_t take = zero ? static_cast<size_t>(static_cast<const char*>(zero) - block.data())
                       : static_cast<size_t>(got);
    if (static_cast<int64_t>(text.size() + take) > kMaxHeaderLength)
      return Fail("the header is too large");
    text.append(block.data(), take);
    if (zero) break;
    pos += static_cast<uint64_t>(got);
  }
  if (text.empty()) return Fail("the file has no header");
  // Data starts four bytes past the header text, counting the zero that ended it. A 1000-byte
  // header puts the data at offset 1004.
  header_.data_offset = static_cast<int64_t>(text.size()) + 4;
  if (!ParseHeader(text, program_directory)) return false;
  // `header_text` is stored only after a successful parse. ParseHeader copies across the empty one
  // that was set at reset.
  header_.header_text = std::move(text);
  return true;
}

bool BookContainer::ParseHeader(std::string_view header_text,
                                const std::string& program_directory) {
  {
    // Keeps only path, length, data offset and header text, so a repeated call leaves no field
    // from an earlier parse.
    BookHeader fresh;
    fresh.path = std::move(header_.path);
    fresh.file_length = header_.file_length;
    fresh.data_offset = header_.data_offset;
    fresh.header_text = std::move(header_.header_text);
    header_ = std::move(fresh);
  }
  error_.clear();

  // Texts from here reach the library and every listing of it, which must
  // stay well-formed XML.
  std::string repaired;
  if (!common::IsWellFormedUtf8(header_text)) {
    repaired = common::RepairUtf8(header_text);
    // `header_text` now views `repaired`, which must outlive every use of the text below.
    header_text = repaired;
  }
  common::XmlDomDocument doc;
  if (!doc.SetText(header_text)) return Fail("the header is not well-formed XML: " + doc.LastError());
  if (!doc.NextElement()) return Fail("the header has no root element");
  header_.id = doc.Attribute("id");
  header_.version = doc.Attribute("version");
  header_.default_category_id = doc.Attribute("DefaultCategoryID");
  if (header_.id.empty()) return Fail("the header has no book id");
  if (!IsPlainName(header_.id)) return Fail("the book id is not a plain name");
  if (variant_ == Variant::kShelf)
    header_.stream_flag = EqualsIgnoreCase(doc.Attribute("StreamFlag"), "true");
  // A missing or malformed checksum becomes 0.
  header_.data_checksum = ParseHeaderNumber(doc.Attribute("DataFileChecksum")).value_or(0);

  std::vector<PendingImages> pending;
  int languages = 0;
  int image_count = 0;
  int64_t image_bytes = 0;
  doc.EnterElement();
  if (doc.NextElement("header")) {
    doc.EnterElement();
    if (doc.NextElement("Contents")) header_.contents_source = doc.Attribute("src");
    // Rewinding makes the bookinfo search start again from the header's first child, whatever the
    // position of Contents.
    doc.Rewind();
    while (doc.NextElement("bookinfo")) {
      // Counted before any work is done on the bookinfo, so the limit also bounds image decoding.
      if (++languages > kMaxBookLanguages)
        return Fail("the header has more than " + std::to_string(kMaxBookLanguages) +
                    " languages");
      std::string language = doc.Attribute("language");
      if (!language.empty() && !IsPlainName(language))
        return Fail("a language code is not a plain name");
      // The first bookinfo's language, even an empty one, becomes the chosen language. Later
      // bookinfos with the same code, ignoring case, overwrite title, author and the rest, so the
      // last duplicate wins.
      if (header_.language.empty()) header_.language = language;
      const bool chosen = EqualsIgnoreCase(language, header_.language);
      if (chosen) {
        header_.title = ChildText(doc, "title");
        header_.author = ChildText(doc, "author");
        header_.issuer = ChildText(doc, "issuer");
        header_.description = ChildText(doc, "description");
      }
      doc.EnterElement();
      if (chosen && doc.NextElement("Category"))
        header_.category_document = kXmlDeclaration + doc.ElementText();
      doc.Rewind();
      if (doc.NextElement("display")) {
        if (variant_ == Variant::kReader && chosen) {
          header_.spine = ChildText(doc, "spine1");
          header_.thumbnail = ChildText(doc, "thumb");
        } else if (variant_ == Variant::kShelf) {
          PendingImages images{language, {}};
          for (std::string_view kind : kCoverImageKinds) {
            std::string data = ChildText(doc, kind);
            if (data.empty()) continue;
            image_bytes += static_cast<int64_t>(common::DecodedBase64Size(data));
            if (++image_count > kMaxCoverImages)
              return Fail("the header has more than " + std::to_string(kMaxCoverImages) +
                          " cover images");
            if (image_bytes > kMaxCoverImageBytes)
              return Fail("the header's cover images are larger than " +
                          std::to_string(kMaxCoverImageBytes >> 20) + " MB");
            // Nothing is written to disk yet, so a later Fail leaves no image files behind.
            images.images.emplace_back(kind, std::move(data));
          }
          pending.push_back(std::move(images));
        }
      }
      doc.Rewind();
      doc.LeaveElement();
    }
    doc.LeaveElement();
    doc.Rewind();
  }

  // The library keeps the header without the file list, the images and the
  // contents reference; a header that repeats one of them loses every copy.
  if (doc.NextElement("index")) {
    // Only the first index's data is kept as `index_text`; every index element is removed.
    header_.index_text = doc.Data();
    doc.RemoveElement();
    while (doc.NextElement("index")) doc.RemoveElement();
  }
  doc.Rewind();
  // This second pass strips display and Contents from every header element, not only the first
  // one.
  while (doc.NextElement("header")) {
    doc.EnterElement();
    while (doc.NextElement("bookinfo")) {
      doc.EnterElement();
      while (doc.NextElement("display")) doc.RemoveElement();
      doc.Rewind();
      doc.LeaveElement();
    }
    doc.Rewind();
    while (doc.NextElement("Contents")) doc.RemoveElement();
    doc.LeaveElement();
  }
  header_.stored_header = doc.Text();

  // Images are written only for an accepted header, and a language whose
  // spine image is already there keeps the images it has.
  for (const PendingImages& group : pending) {
    // A language whose spine1 image already exists is skipped entirely, even if its other kinds
    // are missing.
    if (HasCoverImage(program_directory, group.language, "spine1", header_.id)) continue;
    for (const auto& [kind, data] : group.images)
      SaveImage(program_directory, data, group.language, kind, header_.id);
  }
  return true;
}

bool BookContainer::ReadFileList() {
  // Cleared first, so any false return leaves an empty list.
  header_.files.clear();
  if (header_.index_text.empty()) return false;
  common::XmlDomDocument list;
  // `index_text` holds base64 of a separate XML document whose root contains FileList and its File
  // entries.
  if (!list.SetText(common::DecodeBase64(header_.index_text))) return false;
  if (!list.NextElement() || !list.EnterElement() || !list.NextElement("FileList") ||
      !list.EnterElement())
    return false;
  while (list.NextElement("File")) {
    // A missing or non-numeric size or offset becomes 0, and trailing text after the digits is
    // ignored.
    header_.files.push_back({list.Attribute("name"), LeadingDecimal(list.Attribute("size")),
                             LeadingDecimal(list.Attribute("offset"))});
  }
  return true;
}

const BookFileEntry* BookContainer::FindFile(std::string_view name) const {
  std::string wanted(name);
  // Forward slashes become backslashes before a case-insensitive ASCII comparison. When names
  // repeat, the first entry wins.
  std::replace(wanted.begin(), wanted.end(), '/', '\\');
  for (const BookFileEntry& entry : header_.files)
    if (EqualsIgnoreCase(entry.name, wanted)) return &entry;
  return nullptr;
}

bool BookContainer::InDataArea(const BookFileEntry& entry) const {
  // Each value is checked on its own first, so no sum below can overflow.
  const int64_t length = header_.file_length;
  if (entry.offset < 0 || entry.size < 0 || entry.offset > length || entry.size > length)
    return false;
  // For example, with a length of 1000, a data offset of 100 and an entry offset of 850, a size of
  // 50 passes (950 ≤ 950) and a size of 51 fails (950 > 949).
  return header_.data_offset + entry.offset <= length - entry.size;
}

std::optional<BookContainer::Extent> BookContainer::LocateFile(std::string_view name) const {
  const BookFileEntry* entry = FindFile(name);
  // The range is checked against the file before anything is allocated or
  // sent, so a hostile size never turns into a large buffer or a read past
  // the end.
  if (!entry || !file_ || !InDataArea(*entry)) return std::nullopt;
  // The returned offset is absolute in the file: the data offset plus the entry's offset.
  return Extent{static_cast<uint64_t>(header_.data_offset + entry->offset),
                static_cast<uint64_t>(entry->size)};
}

std::optional<std::string> BookContainer::ReadFile(std::string_view name) const {
  std::optional<Extent> extent = LocateFile(name);
  if (!extent) return std::nullopt;
  // The buffer is exactly the entry's checked length, which is never more than the file's length.
  std::string bytes(static_cast<size_t>(extent->length), '\0');
  int64_t got = file_->ReadAt(extent->offset, bytes.size(), bytes.data());
  // Short: the file shrank since it was opened.
  if (got != static_cast<int64_t>(extent->length)) return std::nullopt;
  return bytes;
}

}  // namespace bookfile
