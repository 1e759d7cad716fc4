// SPDX-License-Identifier: MIT
#include "accounts/last_user_file.h"

#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/file_routines.h"
#include "common/settings.h"
#include "common/xml_dom_document.h"
#include "platform/file_system.h"

namespace accounts {
namespace {

constexpr uint64_t kMaxLastUserFileSize = 1024 * 1024;
// One hour in seconds. The reader rejects a file whose LastLogin is more than this before `now`.
constexpr int64_t kReaderMaxAge = 3600;

// Rewinding first lets the fields be read in any order and found wherever they sit among
// LastLoginInfo's children. A missing element reads as an empty string.
std::string Field(common::XmlDomDocument* doc, std::string_view name) {
  doc->Rewind();
  return doc->NextElement(name) ? doc->Data() : std::string();
}

// For example, " zoe " gives "zoe"; text made only of blanks gives an empty string.
std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

std::string LastUserFilePath() { return common::JoinPath(common::UserDataFolder(), "UserInfo"); }

// The Key element is always written empty and the time as a decimal number, with CR LF after the
// declaration.
std::string LastUserText(std::string_view uid, std::string_view token, int64_t now) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<LastLoginInfo><LastLogin>" +
         std::to_string(now) + "</LastLogin><UserId>" + common::XmlEscape(uid) +
         "</UserId><Token>" + common::XmlEscape(token) + "</Token><Key></Key></LastLoginInfo>";
}

bool WriteLastUser(std::string_view uid, std::string_view token, int64_t now,
                   const std::string& path) {
  // The file names the user the next program goes on as: nobody is no one
  // to go on as, and the user it names now stays.
  if (Trim(uid).empty()) return false;
  // The text is scrambled with the common key, then replaced as a whole in private mode.
  return platform::WriteFileAtomically(
      path, common::ScrambleText(LastUserText(uid, token, now), common::ScrambleKey()),
      /*private_mode=*/true);
}

std::optional<LastUser> ReadLastUser(const std::string& path) {
  auto bytes = platform::ReadWholeFile(path, kMaxLastUserFileSize);
  if (!bytes) return std::nullopt;
  common::XmlDomDocument doc;
  doc.SetText(common::UnscrambleText(*bytes, common::ScrambleKey()));
  doc.Rewind();
  // Entering LastLoginInfo makes Field search among its children.
  if (!doc.NextElement("LastLoginInfo") || !doc.EnterElement()) return std::nullopt;
  LastUser user;
  std::string when = Field(&doc, "LastLogin");
  // A missing or non-numeric LastLogin reads as 0.
  user.last_login = std::strtoll(when.c_str(), nullptr, 10);
  user.uid = Field(&doc, "UserId");
  user.token = Field(&doc, "Token");
  user.password = Field(&doc, "Key");
  // The element is named "nId". LastUserText never writes it, so it comes only from files that
  // already carry it.
  user.nid = Field(&doc, "nId");
  user.hires = Field(&doc, "Hires");
  user.email = Field(&doc, "Email");
  user.my_image = Field(&doc, "MyImage");
  return user;
}

std::optional<LastUser> ReadLastUserForShelf(const std::string& path) {
  auto user = ReadLastUser(path);
  if (!user) return std::nullopt;
  if (user->nid.empty()) user->nid = "--";
  if (user->hires.empty()) user->hires = "--";
  if (user->email.empty()) user->email = "--";
  if (user->my_image.empty()) user->my_image = "Image1.gif";
  return user;
}

std::optional<LastUser> ReadLastUserForReader(int64_t now, const std::string& path) {
  auto user = ReadLastUser(path);
  // A file exactly 3600 seconds old is still accepted (1000 against 4600), while 4601 is rejected.
  // A LastLogin later than `now` gives a negative age and is accepted.
  if (!user || now - user->last_login > kReaderMaxAge) return std::nullopt;
  // Only the reader trims the uid; the shelf's reading keeps any blanks.
  user->uid = Trim(user->uid);
  if (user->uid.empty()) return std::nullopt;
  return user;
}

}  // namespace accounts
