// SPDX-License-Identifier: MIT
#include "accounts/sign_in.h"

#include "platform/process.h"
#include "platform/user_language.h"

namespace accounts {
namespace {

// Empty member texts become "---" in the session.
std::string OrDashes(std::string text) { return text.empty() ? "---" : text; }

}  // namespace

// clock and network_test keep their defaults, and an empty member_file makes SignIn use
// MemberFilePath().
SignInEnvironment PageEnvironment(SignInPageHost* page, int port) {
  SignInEnvironment env;
  env.page = page;
  env.port = port;
  env.dialog.language = platform::CurrentUserLanguage();
  env.dialog.open_address = [](const std::string& address) {
    platform::OpenAddressWithDesktop(address);
  };
  return env;
}

// The session is reset first, so every path that ends without a signed-in member leaves only the
// result in it.
SignInResult SignIn(const SignInEnvironment& env, int kind, std::string_view initial_uid,
           UserSession* session) {
  *session = UserSession();
  auto store = std::make_shared<MemberStore>(env.member_file.empty() ? MemberFilePath()
                                                                     : env.member_file);
  std::shared_ptr<cmdserver::PageChannel> channel = env.page->OpenChannel();
  DialogResult code = kDialogCancel;
  SignInResult result = kSignInCancelled;
  {
    CUserLoginDlg::Options options = env.dialog;
    // The lambda holds its own reference to the channel, so the channel lives as long as the
    // dialog's show_page can run.
    options.show_page = [page = env.page, port = env.port, channel] { page->Show(port, *channel); };
    CUserLoginDlg dialog(kind, std::string(initial_uid), store, channel, std::move(options));
    code = dialog.DoModal();
    result = dialog.result();
  }
  // The page may still collect the dialog's last call; the next dialog's
  // channel replaces this one.
  if (code != kDialogOk) return session->result = kSignInCancelled;

  session->result = result;
  if (!SignedIn(result)) return result;
  std::optional<MemberRecord> member = store->CurrentMember();
  if (!member) return result;
  SignedInUser& user = *session;
  user = *member;
  // A local sign-in has no server name, so nid takes the uid; only a sign-in at the server keeps
  // the member's book count.
  if (result == kSignedInLocally) user.nid = user.uid;
  user.email = OrDashes(member->email);
  user.my_image = OrDashes(member->my_image);
  if (result != kSignedInAtServer) user.book_count = 0;
  return result;
}

}  // namespace accounts
