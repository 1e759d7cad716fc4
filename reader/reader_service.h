// SPDX-License-Identifier: MIT
// The object behind the reader's command server: the command table the
// reader's pages and movies use, the open books (BookCache), the program's
// built-in resources, and the server itself.
//
// Commands (`do`, compared case-sensitively; the server itself answers
// "onTest"):
//   "onOpenVellum"   OpenAnswer(path, uid, encode unless noEncode is given)
//   "onGetProgress"  the progress of the open book `bookid`
//   none             a path: "/0/<name>" (or "/<name>") a program file of
//                    the install directory (cmdserver::ResolveProgramFile),
//                    else the built-in resource of that name;
//                    "/1/<book id>/<file>" a file of an open book
// Any other `do` goes to the program's other pages' commands, if any;
// anything else answers 404. With an access key, every request must carry
// the run's secret (cmdserver/access_key.h) and the page channel's commands
// come first (channels()). Only a book's ".mp3" and ".flv" files may be
// cached; every other answer says "no-cache".
//
// Thread-safe: Dispatch runs on the server's client threads while the
// start-up's worker opens the book. The resources must outlive the service.
// Destroying the service stops the server before the books close.
#ifndef VELLUM_READER_READER_SERVICE_H_
#define VELLUM_READER_READER_SERVICE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmdserver/access_key.h"
#include "cmdserver/channel_service.h"
#include "cmdserver/command_handler.h"
#include "cmdserver/embedded_resource.h"
#include "cmdserver/resource_table.h"
#include "reader/book_cache.h"
#include "cmdserver/local_command_server.h"

namespace reader {

// Open answers' error codes.
inline constexpr int kOpenSucceeded = 0;
inline constexpr int kOpenNoFileList = 2;
inline constexpr int kOpenBadContainer = 3;
inline constexpr int kOpenNoDownloadAddress = 6;

inline constexpr char kOnlineScheme[] = "velonline://";

// The failure document for `code`.
std::string OpenFailureDocument(int code);

class ReaderService : public cmdserver::CommandHandler {
 public:
  // A file below the install directory larger than this is not served.
  static constexpr uint64_t kMaxInstallFileBytes = 256ull << 20;

  struct Options {
    // Where "/0/" files and relative book paths are found; ends with the
    // separator.
    std::string install_directory;
    // The program's built-in resources.
    std::span<const cmdserver::EmbeddedResource> resources;
    // The commands of the program's other pages (the sign-in page), asked
    // about every other `do`; none: those answer 404. Must outlive the
    // service.
    cmdserver::CommandHandler* more_commands = nullptr;
    // The run's secret that every request must carry; null: none is asked
    // for and no page channel runs. Must outlive the service.
    cmdserver::AccessKey* access_key = nullptr;
    // The language the pages are told to show ("en" or "zh-CN").
    std::string page_language = "en";
  };

  explicit ReaderService(Options options);
  ~ReaderService() override;
  ReaderService(const ReaderService&) = delete;
  ReaderService& operator=(const ReaderService&) = delete;

  // Starts the command server with `root_folder` as its document root on
  // the first free port from `first_port` (reader_ports.h); false when no
  // port could be used.
  bool StartServer(const std::string& root_folder, uint16_t first_port);
  // "http://127.0.0.1:%d", empty while the server does not run.
  std::string server_address() const;
  // The port in use, -1 while the server does not run.
  int port() const;

  // Opens the book at `address` (a path, or a "velonline://" address) and
  // answers the open document: the book's header and contents on success,
  // else an ErrorCode. Scrambled with the account-file scramble when
  // `encode`. `uid` (UTF-8) is the user an online book is fetched for. A
  // book that fails after it opened leaves the cache again.
  std::string OpenAnswer(std::string_view address, std::string_view uid, bool encode);

  // The newest open book with that id, with a reference taken (give it back
  // with books().Release); nullptr when none is open.
  std::shared_ptr<ReaderBook> FindBook(std::string_view book_id) {
    return books_.FindBook(book_id);
  }
  // The bytes of file `name` of the open book `book_id`; nullopt when the
  // book is not open or has no such file.
  std::optional<std::string> ReadBookFile(std::string_view book_id, std::string_view name);
  // The built-in resource `name` (any letter case, "\\" or "/" between
  // folders); nullopt when there is none.
  std::optional<std::string_view> FindResource(std::string_view name) const;

  BookCache& books() { return books_; }
  // The page channels of the reader's windows; null without an access key.
  cmdserver::ChannelService* channels() { return channels_.get(); }

  void Dispatch(const cmdserver::CommandRequest& request,
                cmdserver::CommandResponse* response) override;
  // Every request without a command is the reader's: the paths above, 404
  // for any other.
  bool ServeDocument(const cmdserver::CommandRequest& request,
                     cmdserver::CommandResponse* response) override;

 private:
  void ServeInstallFile(std::string_view name, cmdserver::CommandResponse* response) const;
  void ServeBookFile(std::string_view rest, cmdserver::CommandResponse* response);
  void ServeProgress(std::string_view book_id, cmdserver::CommandResponse* response);

  const Options options_;
  cmdserver::ResourceTable resources_;
  BookCache books_;
  std::unique_ptr<cmdserver::ChannelService> channels_;
  std::unique_ptr<cmdserver::LocalCommandServer> server_;
};

}  // namespace reader

#endif  // VELLUM_READER_READER_SERVICE_H_
