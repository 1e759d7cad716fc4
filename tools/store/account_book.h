// SPDX-License-Identifier: MIT
// The test store's members: who may sign in, the tokens it has issued, the
// usage reports it has received, and the fault mode of its sign-in answers.
// One demo member is always there ("reader", password "vellum"), so that a
// fresh store can be signed into. Thread-safe.
#ifndef VELLUM_TOOLS_STORE_ACCOUNT_BOOK_H_
#define VELLUM_TOOLS_STORE_ACCOUNT_BOOK_H_

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct StoreMember {
  std::string uid;
  std::string password;
  std::string nid;
  std::string hires;
  std::string email;
  std::string my_image;
  int points = 0;
  int balance = 0;
  int books = 0;
};

class AccountBook {
 public:
  AccountBook();

  // Adds the member or replaces the one with the same uid (compared without
  // case).
  void Put(const StoreMember& member);
  // The member when `uid` and `password` match.
  std::optional<StoreMember> Check(const std::string& uid, const std::string& password) const;
  // A new token for the member `uid`, ending in `suffix`.
  std::string IssueToken(const std::string& uid, const std::string& suffix = "");
  // The member a token was issued to.
  std::optional<StoreMember> ByToken(const std::string& token) const;
  // Makes every token issued so far unknown (they have expired).
  void ExpireTokens();

  // How the token service answers (see account_routes.h); "" for correctly.
  void set_fault(const std::string& fault);
  std::string fault() const;

  void AddUsageReport(const std::string& body);
  // The store's messages to its members' shelves: a text and an address.
  void AddClientMessage(const std::string& text, const std::string& url);
  std::vector<std::pair<std::string, std::string>> ClientMessages() const;
  std::vector<std::string> UsageReports() const;

 private:
  std::optional<StoreMember> FindLocked(const std::string& uid) const;

  mutable std::mutex mu_;
  std::vector<StoreMember> members_;             // guarded by mu_
  std::map<std::string, std::string> tokens_;    // token -> uid, guarded by mu_
  std::string fault_;                            // guarded by mu_
  std::vector<std::string> usage_;               // guarded by mu_
  std::vector<std::pair<std::string, std::string>> client_messages_;  // guarded by mu_
  unsigned long long serial_ = 0;                // guarded by mu_
};

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_ACCOUNT_BOOK_H_
