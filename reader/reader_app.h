// SPDX-License-Identifier: MIT
// The reader program's application object: its instance block, and the whole
// start-up (registrations, who reads, the command server and its self-test,
// the book opened on a worker under the waiting page) before the reader
// window runs. Started without a book it starts the shelf instead.
//
// Everything but the book's opening runs on the main thread. The
// dependencies must outlive the object.
#ifndef VELLUM_READER_READER_APP_H_
#define VELLUM_READER_READER_APP_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/clock.h"
#include "accounts/signed_in_user.h"
#include "cmdserver/access_key.h"
#include "cmdserver/channel_service.h"
#include "cmdserver/command_handler.h"
#include "cmdserver/embedded_resource.h"
#include "platform/prompt.h"
#include "platform/single_instance_block.h"
#include "reader/book_information.h"
#include "reader/reader_service.h"

namespace reader {

// Who reads: the signed-in user's ID, the password typed in this run (never
// stored, never handed to the page) and the store's token, in UTF-8 like
// the shelf's.
using ReaderUser = accounts::SignedInUser;

// The interactive sign-in (the sign-in page).
class ReaderSignIn {
 public:
  virtual ~ReaderSignIn() = default;
  // Shows the sign-in page on the reader's server at `port`, connected
  // through `channels`, and waits for it; returns the sign-in result (1 at
  // the store, 2 locally, 0 cancelled, -1 gave up, 9 left) and, for a
  // positive one, the user.
  virtual int SignIn(int port, cmdserver::ChannelService* channels, ReaderUser* user) = 0;
};

// Where the reader's pages are served: the command server's address
// ("http://127.0.0.1:PORT") and the page channels that connect them (null:
// the server runs without them).
struct ReaderPages {
  std::string server_address;
  cmdserver::ChannelService* channels = nullptr;
};

// What shows the reader's pages.
class ReaderWindow {
 public:
  virtual ~ReaderWindow() = default;
  // Shows the waiting page while `open` runs on a worker thread; returns
  // once it has ended.
  virtual void RunWaiting(const ReaderPages& pages, const std::function<void()>& open) = 0;
  // Shows the opened book and runs until the window closes.
  virtual void Run(const ReaderPages& pages, const BookInformation& book) = 0;
};

struct ReaderDependencies {
  platform::Prompter* prompter = nullptr;  // required
  ReaderWindow* window = nullptr;          // required
  ReaderSignIn* sign_in = nullptr;         // none: nobody can sign in
  // Opens a web page in the desktop's browser.
  std::function<bool(std::string_view)> open_address;
  // Starts a program that runs on its own.
  std::function<bool(const std::vector<std::string>&)> start_program;
  // The program's built-in resources, handed to the book service.
  std::span<const cmdserver::EmbeddedResource> resources;
  // The run's secret every request to the command server must carry; the
  // self-test carries it too, and it is written to the reader's key file
  // (VelReader.key) once the server runs. Null: the server asks for none.
  cmdserver::AccessKey* access_key = nullptr;
  // The id other processes post to the main thread with.
  uint32_t main_thread_id = 0;
  // Times the last-user file.
  accounts::Clock* clock = &accounts::SystemClock();
};

// The shelf program's file name in the install directory.
inline constexpr char kShelfProgramName[] = "VelShelf";
// The name of the reader's key file (cmdserver::AccessKeyFilePath).
inline constexpr char kReaderKeyName[] = "VelReader";

class ReaderApp {
 public:
  // Records the process in the reader's instance block: the first reader
  // writes its thread id; a later one leaves its command line there, wakes
  // the recorded thread and records its own. Either way it goes on.
  // `program_path` is the process's own (empty when unknown).
  ReaderApp(std::string program_path, std::vector<std::string> arguments,
            ReaderDependencies dependencies);
  ~ReaderApp();
  ReaderApp(const ReaderApp&) = delete;
  ReaderApp& operator=(const ReaderApp&) = delete;

  // The whole start-up, then the reader window. Returns the exit code: 0
  // when the run ended as asked ("exit", the shelf started, a closed
  // window, a cancelled sign-in), 1 when the book could not be shown.
  int Run();

  const ReaderUser& user() const { return user_; }
  bool signed_in() const { return signed_in_; }
  bool from_shelf() const { return from_shelf_; }
  bool first_run() const { return first_run_; }
  ReaderService* service() { return service_.get(); }
  platform::SingleInstanceBlock* instance_block() { return block_.get(); }

 private:
  platform::PromptAnswer Show(int message, platform::PromptButtons buttons,
                              platform::PromptAnswer default_answer);
  // The one-part start: the token of a "velonline://" address, else the
  // last-user file, else the sign-in page. False when the program must end.
  bool ChooseUser(const std::string& token);
  bool SignInLoop();
  void StartShelfOrOffer();
  bool StartCommandServer();
  BookInformation OpenBook(const std::string& address);
  ReaderPages Pages();

  const std::string program_path_;
  const std::vector<std::string> arguments_;
  ReaderDependencies deps_;
  std::string install_directory_;
  std::unique_ptr<platform::SingleInstanceBlock> block_;
  std::unique_ptr<ReaderService> service_;

  ReaderUser user_;
  bool signed_in_ = false;
  bool from_shelf_ = false;
  bool first_run_ = false;
};

}  // namespace reader

#endif  // VELLUM_READER_READER_APP_H_
