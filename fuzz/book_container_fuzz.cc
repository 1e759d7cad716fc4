// SPDX-License-Identifier: MIT
// Opens any bytes as a book container, in both variants, then decodes the
// file list and reads every listed file. Checks: an accepted container has a
// plain book id and a stored header without `index`, `display` or `Contents`;
// a file is read exactly when its range lies inside the data area, and then
// with exactly its size.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "bookfile/book_container.h"
#include "bookfile/plain_name.h"
#include "common/xml_dom_document.h"
#include "platform/file_system.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// The stored header parses, and its root holds no `index`, no `header` of it
// a `Contents` and no bookinfo a `display`. (Their names may still appear as
// text, in a comment or a processing instruction.)
bool StoredHeaderIsStripped(const std::string& stored) {
  common::XmlDomDocument doc;
  if (!doc.SetText(stored) || !doc.NextElement() || !doc.EnterElement()) return false;
  if (doc.NextElement("index")) return false;
  doc.Rewind();
  while (doc.NextElement("header")) {
    doc.EnterElement();
    if (doc.NextElement("Contents")) return false;
    doc.Rewind();
    while (doc.NextElement("bookinfo")) {
      doc.EnterElement();
      if (doc.NextElement("display")) return false;
      doc.Rewind();
      doc.LeaveElement();
    }
    doc.LeaveElement();
  }
  return true;
}

// The file each input is written to, in a folder of this run's own that is
// removed when the fuzzer exits.
class InputFile {
 public:
  InputFile()
      : folder_(std::filesystem::temp_directory_path().string() + "/vellum-container-fuzz-" +
                std::to_string(std::random_device{}())) {
    std::filesystem::create_directories(folder_);
  }
  ~InputFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string path() const { return folder_ + "/input.vellum"; }

 private:
  std::string folder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const InputFile input;
  const std::string path = input.path();
  Require(platform::ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(data), size)));
  for (auto variant : {bookfile::BookContainer::Variant::kShelf,
                       bookfile::BookContainer::Variant::kReader}) {
    // No program directory: the shelf variant then writes no images.
    bookfile::BookContainer container(variant);
    if (!container.Open(path, "")) continue;
    const bookfile::BookHeader& header = container.header();
    Require(bookfile::IsPlainName(header.id));
    Require(StoredHeaderIsStripped(header.stored_header));
    container.ReadFileList();
    for (const bookfile::BookFileEntry& entry : header.files) {
      if (container.FindFile(entry.name) != &entry) continue;  // a later twin is never read
      std::optional<std::string> bytes = container.ReadFile(entry.name);
      Require(bytes.has_value() == container.InDataArea(entry));
      Require(!bytes || static_cast<int64_t>(bytes->size()) == entry.size);
    }
  }
  return 0;
}
