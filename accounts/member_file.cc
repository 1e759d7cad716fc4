// SPDX-License-Identifier: MIT
#include "accounts/member_file.h"

#include "accounts/legacy_key.h"
#include "accounts/password_verifier.h"
#include "common/codecs.h"
#include "common/settings.h"
#include "platform/file_system.h"

namespace accounts {
namespace {

// Unlike kEmptyMemberList, there is no newline after the declaration; the serialised MemberList
// follows directly.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// A member file holds a few members; anything far larger is not ours.
constexpr uint64_t kMaxMemberFileSize = 16 * 1024 * 1024;
constexpr size_t kMaxPasswordSize = 512;

// LeaveElement is called until it fails, to climb to the top level, and then Rewind makes the next
// NextElement search from the first top-level element.
void ToDocumentLevel(common::XmlDomDocument* doc) {
  while (doc->LeaveElement()) {
  }
  doc->Rewind();
}

}  // namespace

MemberFileState ReadMemberFile(const std::string& path, common::XmlDomDocument* doc) {
  auto bytes = platform::ReadWholeFile(path, kMaxMemberFileSize);
  if (bytes) {
    std::string text = common::UnscrambleText(*bytes, common::ScrambleKey());
    if (doc->SetText(text)) {
      doc->Rewind();
      // A text that parses but has no MemberList counts as damaged.
      if (doc->NextElement("MemberList")) {
        doc->Rewind();
        return MemberFileState::kLoaded;
      }
    }
  }
  // On any failure the document is reset to the empty list, so callers always get a usable
  // document.
  doc->SetText(kEmptyMemberList);
  // Bytes that were read but failed to load give kDamaged; an unreadable file gives kMissing.
  return bytes ? MemberFileState::kDamaged : MemberFileState::kMissing;
}

bool WriteMemberFile(const std::string& path, common::XmlDomDocument* doc) {
  ToDocumentLevel(doc);
  if (!doc->NextElement("MemberList")) return false;
  // Only the MemberList element is serialised; any other top-level content is not written.
  std::string text = std::string(kDeclaration) + doc->ElementText();
  // MemberList is entered again before the write, so the positions end at its children whether or
  // not the write succeeds.
  EnterMemberList(doc);
  return platform::WriteFileAtomically(path, common::ScrambleText(text, common::ScrambleKey()),
                                       /*private_mode=*/true);
}

bool EnterMemberList(common::XmlDomDocument* doc) {
  ToDocumentLevel(doc);
  if (!doc->NextElement("MemberList")) return false;
  return doc->EnterElement();
}

std::string MemberField(common::XmlDomDocument* doc, std::string_view name, bool* present) {
  doc->Rewind();
  bool found = doc->NextElement(name);
  if (present) *present = found;
  return found ? doc->Data() : std::string();
}

bool SetMemberField(common::XmlDomDocument* doc, std::string_view name, std::string_view text) {
  doc->Rewind();
  return doc->NextElement(name) && doc->SetData(text);
}

bool UpgradeLegacyKeys(common::XmlDomDocument* doc) {
  if (!EnterMemberList(doc)) return false;
  bool changed = false;
  // The loop walks MemberList's children Member by Member.
  while (doc->NextElement("Member")) {
    // If a Member cannot be entered, the loop stops and the remaining members are not upgraded.
    if (!doc->EnterElement()) break;
    std::string key = MemberField(doc, "Key");
    // Empty keys and keys that are already verifiers are skipped, so a second run changes nothing.
    if (!key.empty() && !IsPasswordVerifier(key)) {
      std::string password = DecodeLegacyKey(key);
      // A decoded password of 512 bytes or more leaves Key empty, so that member has no remembered
      // password.
      std::string verifier =
          password.size() < kMaxPasswordSize ? MakePasswordVerifier(password) : std::string();
      // SetMemberField comes first in the expression so it runs even once `changed` is already
      // true.
      changed = SetMemberField(doc, "Key", verifier) || changed;
    }
    // Leaving the Member returns to the MemberList level, so the next NextElement finds the
    // following Member.
    doc->LeaveElement();
  }
  return changed;
}

}  // namespace accounts
