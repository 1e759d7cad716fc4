// SPDX-License-Identifier: MIT
#include "accounts/member_store.h"

#include "accounts/legacy_key.h"
#include "accounts/member_file.h"
#include "accounts/password_verifier.h"
#include "common/app_paths.h"
#include "common/file_routines.h"
#include "common/xml_dom_document.h"
#include "platform/file_system.h"

namespace accounts {
namespace {

// Byte count from which OrDashesWhenLong gives up on a text: 511 bytes pass through unchanged, 512
// or more become "--".
constexpr size_t kLongText = 512;

// The shelf shows "--" for a display text too long to be one.
std::string OrDashesWhenLong(std::string text) {
  // Only ReadMemberForUser applies this, to NID and Hires; Load keeps both fields whole. Example:
  // a 600-byte NID reads as "--".
  return text.size() >= kLongText ? "--" : text;
}

// A member as Load reads it.
MemberRecord ReadMember(common::XmlDomDocument* doc) {
  MemberRecord record;
  record.uid = MemberField(doc, "UID");
  std::string key = MemberField(doc, "Key");
  // Load has already run UpgradeLegacyKeys, so a Key that still fails the verifier layout is
  // dropped to empty rather than kept as a password; the 512-character key in the tests ends this
  // way.
  record.password_verifier = IsPasswordVerifier(key) ? key : std::string();
  record.token = MemberField(doc, "Token");
  record.last_login = DecimalValue(MemberField(doc, "LastLogin"));
  bool has_level = false;
  std::string level = MemberField(doc, "AutoLevel", &has_level);
  // A missing AutoLevel reads as 0, which keeps the member out of automatic sign-in.
  record.auto_level = has_level ? DecimalValue(level) : 0;
  // Any value outside 0..7 becomes 7: for example 9 gives 7 and -1 gives 7. ReadMemberForUser
  // keeps the stored number instead.
  if (record.auto_level < 0 || record.auto_level > 7) record.auto_level = 7;
  record.total_points = DecimalValue(MemberField(doc, "TotalPoints"));
  record.remain_credits = DecimalValue(MemberField(doc, "RemainCredits"));
  record.book_count = DecimalValue(MemberField(doc, "BookCount"));
  record.hires = MemberField(doc, "Hires");
  record.email = MemberField(doc, "Email");
  record.my_image = MemberField(doc, "MyImage");
  record.nid = MemberField(doc, "NID");
  record.result = -1;
  return record;
}

// Writes the children in the order UID, NID, Key, Token, LastLogin, AutoLevel, RemainCredits,
// TotalPoints, BookCount, Hires, Email, MyImage; the round-trip test expects the file to begin
// with UID, NID and Key in that order.
void AppendMemberElement(common::XmlDomDocument* doc, const MemberRecord& record) {
  doc->Rewind();
  doc->AddElement("Member");
  doc->EnterElement();
  doc->AddElement("UID", record.uid);
  doc->AddElement("NID", record.nid);
  doc->AddElement("Key", record.password_verifier);
  doc->AddElement("Token", record.token);
  doc->AddElement("LastLogin", int64_t{record.last_login});
  doc->AddElement("AutoLevel", int64_t{record.auto_level});
  doc->AddElement("RemainCredits", int64_t{record.remain_credits});
  doc->AddElement("TotalPoints", int64_t{record.total_points});
  doc->AddElement("BookCount", int64_t{record.book_count});
  doc->AddElement("Hires", record.hires);
  doc->AddElement("Email", record.email);
  doc->AddElement("MyImage", record.my_image);
  doc->LeaveElement();
}

}  // namespace

std::string MemberFilePath() { return common::JoinPath(common::UserDataFolder(), "Memberdata"); }

MemberStore::MemberStore(std::string path)
    : path_(std::move(path)), doc_(std::make_unique<common::XmlDomDocument>()) {
  // The document starts as an empty member list, so an AddMember that runs before any Load finds a
  // list to append to.
  doc_->SetText(kEmptyMemberList);
}

MemberStore::~MemberStore() = default;

void MemberStore::Load() {
  std::lock_guard<std::mutex> lock(mu_);
  // All in-memory state is reset first, so a second Load rebuilds the list instead of adding to
  // it.
  members_.clear();
  current_.reset();
  auto_candidate_ = false;
  // A damaged file is deleted; the tests then see an empty list and no file until the next write,
  // while a missing file simply gives an empty list.
  if (ReadMemberFile(path_, doc_.get()) == MemberFileState::kDamaged)
    platform::RemoveFile(path_);
  // Passwords kept by earlier versions leave the disk at the first load.
  if (UpgradeLegacyKeys(doc_.get())) WriteLocked();

  // Walks the Member elements in file order; EnterElement and LeaveElement bracket each read so
  // that NextElement moves on among the siblings.
  EnterMemberList(doc_.get());
  while (doc_->NextElement("Member")) {
    doc_->EnterElement();
    MemberRecord record = ReadMember(doc_.get());
    doc_->LeaveElement();
    // Members without a UID are skipped, so FindMember("") finds nothing.
    if (record.uid.empty()) continue;
    bool known = false;
    // Duplicates are found with SameUid, which ignores case: of "Second" and "SECOND", the first
    // one stays even when the later one signed in more recently.
    for (const MemberRecord& m : members_) known = known || SameUid(m.uid, record.uid);
    if (!known) members_.push_back(std::move(record));
  }
  const MemberRecord* latest = nullptr;
  // The strict > keeps the first member when LastLogin values are equal, which matches
  // LatestMember.
  for (const MemberRecord& m : members_)
    if (!latest || m.last_login > latest->last_login) latest = &m;
  // Only the most recent member can become the candidate, and only with AutoLevel 2 or higher;
  // with level 0 or 1, current_ stays empty.
  if (latest && latest->auto_level > 1) {
    current_ = *latest;
    // The flag is set only here, so it reflects what the last Load chose and SetCurrentMember does
    // not change it.
    auto_candidate_ = true;
  }
}

std::optional<MemberRecord> MemberStore::FindMember(std::string_view uid) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const MemberRecord& m : members_)
    if (SameUid(m.uid, uid)) return m;
  return std::nullopt;
}

std::optional<MemberRecord> MemberStore::LatestMember() const {
  std::lock_guard<std::mutex> lock(mu_);
  const MemberRecord* latest = nullptr;
  for (const MemberRecord& m : members_)
    if (!latest || m.last_login > latest->last_login) latest = &m;
  if (!latest) return std::nullopt;
  return *latest;
}

bool MemberStore::HasAutoSignInCandidate() const {
  std::lock_guard<std::mutex> lock(mu_);
  return auto_candidate_;
}

bool MemberStore::AddMember(const MemberRecord& record) {
  std::lock_guard<std::mutex> lock(mu_);
  // No check for an existing UID happens here, so adding the same member twice keeps two list
  // entries. The member stays in the list even when the write fails.
  members_.push_back(record);
  // When the document has no MemberList, a new one is added at the root and entered before the
  // member is appended.
  if (!EnterMemberList(doc_.get())) {
    doc_->Rewind();
    doc_->AddElement("MemberList");
    doc_->EnterElement();
  }
  AppendMemberElement(doc_.get(), record);
  return WriteLocked();
}

bool MemberStore::UpdateMember(const MemberRecord& record) {
  std::lock_guard<std::mutex> lock(mu_);
  // The list entry, including its uid spelling, is replaced before the file is searched, so a
  // false result can still leave the in-memory entry changed. The file's UID keeps its old
  // spelling, for example "alice" after an update passed as "ALICE".
  for (MemberRecord& m : members_)
    if (SameUid(m.uid, record.uid)) {
      m = record;
      break;
    }
  if (!EnterMemberList(doc_.get())) return false;
  while (doc_->NextElement("Member")) {
    doc_->EnterElement();
    // UID, NID and Hires are left as they are in the file; the update test shows NID and Hires
    // surviving an update that changed them.
    if (SameUid(MemberField(doc_.get(), "UID"), record.uid)) {
      SetMemberField(doc_.get(), "Key", record.password_verifier);
      SetMemberField(doc_.get(), "Token", record.token);
      SetMemberField(doc_.get(), "LastLogin", std::to_string(record.last_login));
      SetMemberField(doc_.get(), "AutoLevel", std::to_string(record.auto_level));
      SetMemberField(doc_.get(), "RemainCredits", std::to_string(record.remain_credits));
      SetMemberField(doc_.get(), "TotalPoints", std::to_string(record.total_points));
      SetMemberField(doc_.get(), "BookCount", std::to_string(record.book_count));
      SetMemberField(doc_.get(), "Email", record.email);
      SetMemberField(doc_.get(), "MyImage", record.my_image);
      doc_->LeaveElement();
      // Stops at the first matching element, so later duplicates in the file are left alone.
      return WriteLocked();
    }
    doc_->LeaveElement();
  }
  return false;
}

std::optional<MemberRecord> MemberStore::CurrentMember() const {
  std::lock_guard<std::mutex> lock(mu_);
  return current_;
}

void MemberStore::SetCurrentMember(const MemberRecord& record) {
  std::lock_guard<std::mutex> lock(mu_);
  current_ = record;
}

// The caller must hold mu_, as Load, AddMember and UpdateMember do; the whole document is written,
// not just the changed member.
bool MemberStore::WriteLocked() { return WriteMemberFile(path_, doc_.get()); }

std::optional<MemberRecord> ReadMemberForUser(std::string_view uid, const std::string& path) {
  common::XmlDomDocument doc;
  // Uses a document of its own and reads the file afresh, independent of any MemberStore.
  MemberFileState state = ReadMemberFile(path, &doc);
  // A damaged file is truncated to empty rather than deleted, and the call reports no member.
  if (state == MemberFileState::kDamaged) platform::WriteFileAtomically(path, "", true);
  if (state != MemberFileState::kLoaded) return std::nullopt;
  std::optional<MemberRecord> found;
  EnterMemberList(&doc);
  while (doc.NextElement("Member")) {
    doc.EnterElement();
    // The loop does not stop at a match, so the last match wins: of "dan" and "DAN", the later
    // element is returned.
    if (SameUid(MemberField(&doc, "UID"), uid)) {
      MemberRecord record;
      record.uid = std::string(uid);
      record.token = MemberField(&doc, "Token");
      record.nid = OrDashesWhenLong(MemberField(&doc, "NID"));
      record.total_points = DecimalValue(MemberField(&doc, "TotalPoints"));
      record.remain_credits = DecimalValue(MemberField(&doc, "RemainCredits"));
      std::string key = MemberField(&doc, "Key");
      // Here a Key that is not a verifier is decoded into the plain password field, whereas Load's
      // reading drops such a key.
      if (IsPasswordVerifier(key))
        record.password_verifier = key;
      else
        record.password = DecodeLegacyKey(key);
      record.book_count = DecimalValue(MemberField(&doc, "BookCount"));
      record.hires = OrDashesWhenLong(MemberField(&doc, "Hires"));
      record.email = MemberField(&doc, "Email");
      record.my_image = MemberField(&doc, "MyImage");
      bool has_level = false;
      std::string level = MemberField(&doc, "AutoLevel", &has_level);
      // AutoLevel is taken as stored, without Load's clamp to 0..7.
      record.auto_level = has_level ? DecimalValue(level) : 0;
      record.last_login = DecimalValue(MemberField(&doc, "LastLogin"));
      found = std::move(record);
    }
    doc.LeaveElement();
  }
  return found;
}

bool UpdateAfterRefresh(std::string_view uid, bool ok, std::string_view token,
                        std::string_view points, std::string_view balance, int64_t now,
                        const std::string& path) {
  common::XmlDomDocument doc;
  MemberFileState state = ReadMemberFile(path, &doc);
  // A missing file returns false without creating one.
  if (state == MemberFileState::kMissing) return false;
  if (state == MemberFileState::kDamaged) {
    platform::WriteFileAtomically(path, "", true);
    return false;
  }
  // Legacy keys are upgraded in this document too, so the write below stores verifiers.
  UpgradeLegacyKeys(&doc);
  EnterMemberList(&doc);
  while (doc.NextElement("Member")) {
    doc.EnterElement();
    bool has_uid = false;
    std::string member_uid = MemberField(&doc, "UID", &has_uid);
    // A single Member without a UID empties the whole file and ends the call, even if the matching
    // member comes later in the file.
    if (!has_uid) {
      platform::WriteFileAtomically(path, "", true);
      return false;
    }
    // Compared byte for byte, unlike SameUid elsewhere: "Fay" does not match "fay".
    if (member_uid == uid) {
      if (ok) {
        SetMemberField(&doc, "Token", token);
        SetMemberField(&doc, "TotalPoints", points);
        SetMemberField(&doc, "RemainCredits", balance);
      } else {
        // A failed refresh clears the verifier and the token and sets AutoLevel to 0, so the next
        // Load will not pick this member for automatic sign-in.
        SetMemberField(&doc, "Key", "");
        SetMemberField(&doc, "Token", "");
        SetMemberField(&doc, "AutoLevel", "0");
      }
      SetMemberField(&doc, "LastLogin", std::to_string(StoredTime(now)));
      doc.LeaveElement();
      // Only the first exact match is changed.
      break;
    }
    doc.LeaveElement();
  }
  // The file is written even when no member matched, which still stores any upgraded keys; the
  // result is the outcome of that write.
  return WriteMemberFile(path, &doc);
}

}  // namespace accounts
