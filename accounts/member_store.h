// SPDX-License-Identifier: MIT
// The member store: every member who has signed in on this machine, kept in
// the scrambled XML file "Memberdata" in the per-user data folder (layout in
// member_files.md). It also owns the current member and the cancel flag of
// the sign-in requests.
//
// No password is kept: a member's Key holds a password verifier
// (password_verifier.h). Keys written by earlier versions, which held the
// password itself, are still read and are replaced by verifiers at Load.
//
// Thread-safe: the sign-in page's thread and its worker share one store. The
// file is written through a temporary file and a rename (mode 0600), so a
// reader sees the old or the new file, never a mix. Two programs do not
// coordinate: the last writer wins.
#ifndef VELLUM_ACCOUNTS_MEMBER_STORE_H_
#define VELLUM_ACCOUNTS_MEMBER_STORE_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/member_record.h"

namespace common {
class XmlDomDocument;
}

namespace accounts {

// The per-user data folder's "Memberdata" (the folder is created, mode 0700).
std::string MemberFilePath();

class MemberStore {
 public:
  explicit MemberStore(std::string path = MemberFilePath());
  ~MemberStore();
  MemberStore(const MemberStore&) = delete;
  MemberStore& operator=(const MemberStore&) = delete;

  // Reads the file into the list and chooses the automatic-sign-in candidate
  // as the current member. A file that does not unscramble to a MemberList
  // document is deleted and the store starts empty; a missing file is an
  // empty store.
  void Load();

  // The first member whose uid equals `uid` without regard to case.
  std::optional<MemberRecord> FindMember(std::string_view uid) const;
  // The member with the latest lastLogin (the first one on ties).
  std::optional<MemberRecord> LatestMember() const;
  // Whether Load found a member to sign in automatically.
  bool HasAutoSignInCandidate() const;

  // Appends the member to the list and the file. False when the file could
  // not be written; the list keeps the member for this store's life anyway.
  bool AddMember(const MemberRecord& record);
  // Rewrites the member's Key, Token, LastLogin, AutoLevel and figures in the
  // file (UID, NID and Hires stay) and replaces its list entry. False when no
  // element matches or the file could not be written.
  bool UpdateMember(const MemberRecord& record);

  std::optional<MemberRecord> CurrentMember() const;
  void SetCurrentMember(const MemberRecord& record);

  // The cancel flag of the running sign-in request: set when the sign-in
  // page goes away, so that a late worker reports nothing. Starts set.
  void ResetCancel() { cancelled_ = false; }
  void Cancel() { cancelled_ = true; }
  bool IsCancelled() const { return cancelled_; }

  const std::string& path() const { return path_; }

 private:
  bool WriteLocked();

  const std::string path_;
  mutable std::mutex mu_;
  std::unique_ptr<common::XmlDomDocument> doc_;  // guarded by mu_
  std::vector<MemberRecord> members_;            // guarded by mu_, file order
  std::optional<MemberRecord> current_;          // guarded by mu_
  bool auto_candidate_ = false;                  // guarded by mu_
  std::atomic<bool> cancelled_{true};
};

// The shelf's direct reads and edits of the member file, each with a handle
// of its own (the shelf keeps no store open while its window runs).

// The last member in the file whose UID equals `uid` (case-insensitive); a
// display name or Hires of 512 bytes or more reads as "--". The password is known only from a key written
// by an earlier version. A file without MemberList is emptied.
std::optional<MemberRecord> ReadMemberForUser(std::string_view uid,
                                              const std::string& path = MemberFilePath());

// After a token refresh for the member `uid` (compared byte for byte): on success
// the new token, points and balance; on failure the remembered password and
// the token are dropped and automatic sign-in is switched off. LastLogin
// becomes `now` either way. A file without MemberList, or with a Member
// lacking UID, is emptied. False when nothing was written.
bool UpdateAfterRefresh(std::string_view uid, bool ok, std::string_view token,
                        std::string_view points, std::string_view balance, int64_t now,
                        const std::string& path = MemberFilePath());

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_MEMBER_STORE_H_
