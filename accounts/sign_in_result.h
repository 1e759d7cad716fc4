// SPDX-License-Identifier: MIT
// The named results of signing in, shared by both programs. Thread-safe.
#ifndef VELLUM_ACCOUNTS_SIGN_IN_RESULT_H_
#define VELLUM_ACCOUNTS_SIGN_IN_RESULT_H_

namespace accounts {

// Sign-in results (also what SignIn returns). The numbers are the ones the
// programs and the page are told (Number()).
enum class SignInResult : int {
  kGaveUp = -1,      // the server could not be reached and the user gave up
  kCancelled = 0,    // closed without signing in
  kAtServer = 1,     // signed in at the server (token service or store page)
  kLocally = 2,      // signed in with the remembered password
  kLeave = 9,        // the store page asked to leave
};
inline constexpr SignInResult kSignedInAtServer = SignInResult::kAtServer;
inline constexpr SignInResult kSignedInLocally = SignInResult::kLocally;
inline constexpr SignInResult kSignInCancelled = SignInResult::kCancelled;
inline constexpr SignInResult kSignInGaveUp = SignInResult::kGaveUp;
inline constexpr SignInResult kSignInLeave = SignInResult::kLeave;

constexpr int Number(SignInResult result) { return static_cast<int>(result); }
// Whether someone is signed in (at the server or locally).
constexpr bool SignedIn(SignInResult result) {
  return result == kSignedInAtServer || result == kSignedInLocally;
}

// How DoModal ended.
enum class DialogResult : int { kOk = 1, kCancel = 2 };
inline constexpr DialogResult kDialogOk = DialogResult::kOk;
inline constexpr DialogResult kDialogCancel = DialogResult::kCancel;

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_SIGN_IN_RESULT_H_
