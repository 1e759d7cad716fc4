// SPDX-License-Identifier: MIT
// Reading and writing the member file's document, shared by the member store
// and the shelf's direct edits. Internal to accounts/.
#ifndef VELLUM_ACCOUNTS_MEMBER_FILE_H_
#define VELLUM_ACCOUNTS_MEMBER_FILE_H_

#include <string>
#include <string_view>

#include "accounts/member_record.h"
#include "common/xml_dom_document.h"

namespace accounts {

// The text the file holds for a store without members.
inline constexpr std::string_view kEmptyMemberList =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MemberList></MemberList>\n";

enum class MemberFileState {
  kMissing,  // no file (or one that cannot be read): `doc` holds the empty list
  kDamaged,  // the file does not unscramble to a MemberList document: `doc` holds the empty list
  kLoaded,
};

MemberFileState ReadMemberFile(const std::string& path, common::XmlDomDocument* doc);

// The declaration plus the serialised MemberList, scrambled, written through
// a temporary file (mode 0600). Moves the positions to MemberList's children.
bool WriteMemberFile(const std::string& path, common::XmlDomDocument* doc);

// Sets the positions to walk MemberList's children (parent MemberList, main
// none). False when the document has no MemberList.
bool EnterMemberList(common::XmlDomDocument* doc);

// With a Member entered (parent = the Member): the text of its child `name`;
// `present` says whether the child exists.
std::string MemberField(common::XmlDomDocument* doc, std::string_view name,
                        bool* present = nullptr);
// Replaces the text of an existing child; false when there is none.
bool SetMemberField(common::XmlDomDocument* doc, std::string_view name, std::string_view text);

// Replaces every Key still holding a password written by an earlier version
// by a verifier of that password (or nothing, for a password of 512 bytes or
// more). True when something changed.
bool UpgradeLegacyKeys(common::XmlDomDocument* doc);

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_MEMBER_FILE_H_
