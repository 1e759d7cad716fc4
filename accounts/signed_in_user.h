// SPDX-License-Identifier: MIT
// The signed-in user: who it is and what the store says about the account.
// The member file's record, a sign-in's session, the last-user file's record,
// what the shelf keeps for its run and the movie's information document all
// describe this one value, so they share it instead of copying its fields one
// by one. A plain value.
//
// Every text is UTF-8, as the store, the user files and the pages speak it.
// Only what hands a text to something in the system code page (another
// program's command line, the legacy player, the download list) converts it,
// at that call.
#ifndef VELLUM_ACCOUNTS_SIGNED_IN_USER_H_
#define VELLUM_ACCOUNTS_SIGNED_IN_USER_H_

#include <cstdint>
#include <string>

namespace accounts {

struct SignedInUser {
  std::string uid;       // the sign-in name
  std::string password;  // typed in this run; held in memory only
  std::string token;     // the session token the store issued
  std::string nid;       // display name
  std::string hires;     // opaque account text shown by the movie
  std::string email;
  std::string my_image;  // avatar image name
  int32_t book_count = 0;      // BuyListCount
  int32_t total_points = 0;    // Integral
  int32_t remain_credits = 0;  // Balance
};

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_SIGNED_IN_USER_H_
