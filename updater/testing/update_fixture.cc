// SPDX-License-Identifier: MIT
#include "updater/testing/update_fixture.h"

#include <zlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/file_system.h"
#include "updater/file_digest.h"
#include "updater/update_records.h"

namespace updater::testing {
namespace {

namespace fs = std::filesystem;

// The updater's own SHA-256 hex, so listed digests match the served bytes unless overridden.
std::string Sha256(const std::string& bytes) {
  FileDigest digest;
  digest.Add(bytes);
  return digest.FinishSha256();
}

// zlib's crc32 started from 0 gives the CRC-32 the list's CheckSum holds.
uint32_t Crc32(const std::string& bytes) {
  return static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// UTC as YYYY-MM-DDTHH:MM:SSZ, which fits the 32-character buffer.
std::string UtcText(std::time_t when) {
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&when));
  return text;
}

// Paths come out relative with '/' separators. A missing root leaves the map unchanged.
void ReadTree(const fs::path& root, const std::vector<std::string>& skipped,
              std::map<std::string, std::string>* files) {
  std::error_code ec;
  if (!fs::exists(root, ec)) return;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it); ++it) {
    std::string relative = fs::relative(it->path(), root).generic_string();
    bool skip = false;
    // An entry is skipped when it equals a skipped name or lies below it: "Data" skips Data and
    // Data/x but not Database.
    for (const std::string& s : skipped) skip = skip || relative == s || relative.rfind(s + "/", 0) == 0;
    if (skip) {
      // Recursion into a skipped folder is stopped, so none of its files are read.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) (*files)[relative] = *platform::ReadWholeFile(it->path().string());
  }
}

}  // namespace

std::string ReleaseKeyPath() {
  return std::string(VELLUM_SOURCE_DIR) + "/tools/signing/testdata/release_signing_key.pem";
}

std::string OtherKeyPath() {
  return std::string(VELLUM_SOURCE_DIR) + "/updater/testdata/other_signing_key.pem";
}

// file_type stays 1 and last_update stays empty.
ListedFile Versioned(std::string name, std::string bytes, std::string version) {
  ListedFile file;
  file.name = std::move(name);
  file.bytes = std::move(bytes);
  file.version = std::move(version);
  return file;
}

// Type 3 carries a date and no version.
ListedFile Dated(std::string name, std::string bytes, std::string last_update) {
  ListedFile file;
  file.name = std::move(name);
  file.bytes = std::move(bytes);
  file.file_type = 3;
  file.last_update = std::move(last_update);
  return file;
}

// Lines end in CRLF. Each file's URL uses its index, matching ServedFilePath; every listed check
// takes its override when set, else the value computed from the bytes.
std::string UpdateListText(const std::vector<ListedFile>& files, const std::string& base_url,
                           std::optional<uint64_t> serial, std::optional<std::string> expires) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root>\r\n";
  if (serial) text += "<Serial>" + std::to_string(*serial) + "</Serial>\r\n";
  if (expires) text += "<Expires>" + *expires + "</Expires>\r\n";
  for (size_t i = 0; i < files.size(); ++i) {
    const ListedFile& f = files[i];
    text += "<Catalogue>\r\n<FileName>" + f.name + "</FileName>\r\n";
    text += "<URL>" + base_url + "/VellumUpdate/Files/" + std::to_string(i) + "</URL>\r\n";
    text += "<Version>" + f.version + "</Version>\r\n";
    text += "<LastUpdate>" + f.last_update + "</LastUpdate>\r\n";
    text += "<CheckSum>" + std::to_string(f.listed_crc32.value_or(Crc32(f.bytes))) +
            "</CheckSum>\r\n<RunType>0</RunType>\r\n";
    text += "<FileType>" + std::to_string(f.file_type) + "</FileType>\r\n";
    // omit_digests drops Sha256 and Length, never CheckSum.
    if (!f.omit_digests) {
      text += "<Sha256>" + f.listed_sha256.value_or(Sha256(f.bytes)) + "</Sha256>\r\n";
      text += "<Length>" + std::to_string(f.listed_length.value_or(f.bytes.size())) +
              "</Length>\r\n";
    }
    text += "</Catalogue>\r\n";
  }
  return text + "</root>\r\n";
}

std::string FutureExpiry() { return UtcText(std::time(nullptr) + 365 * 86400); }
std::string PastExpiry() { return UtcText(std::time(nullptr) - 60); }

// Works backwards from the register the four added bytes must end in, then compares it with the
// register the prefix leaves; the difference, little-endian, is the four bytes.
std::string WithCrc32(std::string prefix, uint32_t crc) {
  // The reflected table's entries differ in their top byte, which lets the
  // last four steps of the register be undone.
  uint32_t table[256];
  uint32_t by_top_byte[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
    by_top_byte[c >> 24] = i;
  }
  // Undoes the final inversion of the CRC to get the register value.
  uint32_t wanted = ~crc;  // the register after the four bytes
  for (int k = 0; k < 4; ++k) {
    // One table step is reg = (reg >> 8) ^ table[index]; the shifted part's top byte is zero, so
    // reg's top byte names the index, and undoing the step gives the previous register's upper 24
    // bits with the index as its low byte.
    uint32_t i = by_top_byte[wanted >> 24];
    wanted = ((wanted ^ table[i]) << 8) | i;
  }
  uint32_t now = ~Crc32(prefix);  // the register before them
  // After four undone steps, wanted equals the starting register XORed with the four bytes read
  // little-endian, so patch is exactly those bytes.
  uint32_t patch = wanted ^ now;
  for (int k = 0; k < 4; ++k) prefix.push_back(static_cast<char>((patch >> (8 * k)) & 0xFF));
  return prefix;
}

UpdateFixture::UpdateFixture() {
  // The program directory is the home path less its last character; the store folder sits beside
  // it, not inside, so ProgramFiles never lists store files.
  dir_ = home_.path().substr(0, home_.path().size() - 1);
  store_folder_ = dir_ + "-store";
  fs::create_directories(store_folder_ + "/update/Files");
}

UpdateFixture::~UpdateFixture() {
  // The store is stopped before its folder is removed.
  store_.reset();
  std::error_code ec;
  fs::remove_all(store_folder_, ec);
}

void UpdateFixture::Write(const std::string& relative, const std::string& bytes) const {
  platform::testing::WriteTestFile(Path(relative), bytes);
}

bool UpdateFixture::StartStore(const std::vector<std::string>& store_args) {
  store_ = store::testing::StoreProcess::Start(store_folder_, store_args);
  if (!store_) return false;
  // Points the program directory's profile at the store just started.
  Write("Data/Profile.ini", "[Common]\r\nstrUpdateUrl=" + store_->Url("") + "\r\n");
  return true;
}

void UpdateFixture::ServeList(const std::vector<ListedFile>& files, std::optional<uint64_t> serial,
                              std::optional<std::string> expires) {
  for (size_t i = 0; i < files.size(); ++i)
    platform::testing::WriteTestFile(ServedFilePath(i), files[i].bytes);
  // Each file is written to the path its list URL names by index.
  platform::testing::WriteTestFile(store_folder_ + "/update/UpdateList.xml",
                                   UpdateListText(files, store_->Url(""), serial, expires));
}

std::string UpdateFixture::ServedFilePath(size_t n) const {
  return store_folder_ + "/update/Files/" + std::to_string(n);
}

std::map<std::string, std::string> UpdateFixture::ProgramFiles() const {
  std::map<std::string, std::string> files;
  ReadTree(dir_, {"Data", "Updater", "user"}, &files);
  return files;
}

std::map<std::string, std::string> UpdateFixture::StagedFiles() const {
  std::map<std::string, std::string> files;
  ReadTree(StagingFolder(dir_), {}, &files);
  return files;
}

std::string UpdateFixture::Log() const {
  return platform::ReadWholeFile(UpdateLogPath()).value_or("");
}

std::vector<std::string> UpdateFixture::FileRequests() {
  std::vector<std::string> requests;
  for (const std::string& line : store_->Log())
    if (line.find("/VellumUpdate/Files/") != std::string::npos)
      requests.push_back(line.substr(0, line.find(' ', 4)));
  return requests;
}

}  // namespace updater::testing
