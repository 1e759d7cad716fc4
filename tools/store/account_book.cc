// SPDX-License-Identifier: MIT
#include "tools/store/account_book.h"

#include <random>

namespace store {
namespace {

bool SameUid(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

AccountBook::AccountBook() {
  StoreMember demo;
  demo.uid = "reader";
  demo.password = "vellum";
  demo.nid = "Demo Reader";
  demo.hires = "--";
  demo.email = "reader@example.org";
  demo.my_image = "Image1.gif";
  demo.points = 100;
  demo.balance = 25;
  demo.books = 2;
  members_.push_back(demo);
}

void AccountBook::Put(const StoreMember& member) {
  std::lock_guard<std::mutex> lock(mu_);
  for (StoreMember& m : members_)
    if (SameUid(m.uid, member.uid)) {
      m = member;
      return;
    }
  members_.push_back(member);
}

std::optional<StoreMember> AccountBook::FindLocked(const std::string& uid) const {
  for (const StoreMember& m : members_)
    if (SameUid(m.uid, uid)) return m;
  return std::nullopt;
}

std::optional<StoreMember> AccountBook::Check(const std::string& uid,
                                              const std::string& password) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto member = FindLocked(uid);
  if (!member || member->password != password) return std::nullopt;
  return member;
}

std::string AccountBook::IssueToken(const std::string& uid, const std::string& suffix) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mu_);
  char text[64];
  std::snprintf(text, sizeof text, "T%llu%016llx", ++serial_,
                static_cast<unsigned long long>(random()));
  tokens_[text + suffix] = uid;
  return text + suffix;
}

std::optional<StoreMember> AccountBook::ByToken(const std::string& token) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return std::nullopt;
  return FindLocked(it->second);
}

void AccountBook::ExpireTokens() {
  std::lock_guard<std::mutex> lock(mu_);
  tokens_.clear();
}

void AccountBook::set_fault(const std::string& fault) {
  std::lock_guard<std::mutex> lock(mu_);
  fault_ = fault;
}

std::string AccountBook::fault() const {
  std::lock_guard<std::mutex> lock(mu_);
  return fault_;
}

void AccountBook::AddUsageReport(const std::string& body) {
  std::lock_guard<std::mutex> lock(mu_);
  usage_.push_back(body);
}

std::vector<std::string> AccountBook::UsageReports() const {
  std::lock_guard<std::mutex> lock(mu_);
  return usage_;
}

void AccountBook::AddClientMessage(const std::string& text, const std::string& url) {
  std::lock_guard<std::mutex> lock(mu_);
  client_messages_.emplace_back(text, url);
}

std::vector<std::pair<std::string, std::string>> AccountBook::ClientMessages() const {
  std::lock_guard<std::mutex> lock(mu_);
  return client_messages_;
}

}  // namespace store
