// SPDX-License-Identifier: MIT
// The signed-in user as the shelf keeps it for its run: the part of a
// sign-in (accounts::SignedInUser) the shelf goes on with, the figures as
// the texts it shows. A plain value.
#ifndef VELLUM_ACCOUNTS_SHELF_USER_H_
#define VELLUM_ACCOUNTS_SHELF_USER_H_

#include <string>

namespace accounts {

struct ShelfUser {
  std::string uid;       // system code page
  std::string password;  // only when typed in this run
  std::string token;
  std::string points;    // account figures as texts
  std::string balance;
};

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_SHELF_USER_H_
