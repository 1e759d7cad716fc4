// SPDX-License-Identifier: MIT
// The shelf's command table: every `do` command the shelf movie sends to the
// command server (the shelves page by page, searches, catalogues, cover
// images, the recycle bin, downloads). The command server itself answers the
// requests without a command and "onTest" before the table is asked; the
// table answers "onTest" too, so that it is complete on its own.
//
// Commands are compared exactly, case included; an unknown one, "sort" and
// "GetSort" leave the body empty (404). Values from a request never reach SQL
// or a file name unchecked: searches go through the library's condition
// language, and ids, flags and languages that become file names must be
// plain names (bookfile/plain_name.h), else they count as missing files.
//
// Thread-safe: Dispatch keeps no state and runs on the server's client
// threads, several at once. `server` is called on those threads; it must give
// the running command server (or null before start-up made it) and, with
// the server it gives, outlive every request.
#ifndef VELLUM_SHELF_SHELF_COMMAND_HANDLER_H_
#define VELLUM_SHELF_SHELF_COMMAND_HANDLER_H_

#include <functional>
#include <string>
#include <string_view>

#include "bookfile/book_folders.h"
#include "cmdserver/command_handler.h"
#include "cmdserver/local_command_server.h"

namespace downloads {
class DownloadCenter;
class ShelfDownloadList;
}  // namespace downloads

namespace shelf {

class ShelfCommandHandler : public cmdserver::CommandHandler {
 public:
  using ServerAccess = std::function<cmdserver::LocalCommandServer*()>;

  explicit ShelfCommandHandler(ServerAccess server) : server_(std::move(server)) {}

  void Dispatch(const cmdserver::CommandRequest& request,
                cmdserver::CommandResponse* response) override;

  // The body of "cataAdd" for a new catalogue's id.
  static std::string CatalogueAddedDocument(std::string_view id);

 private:
  // The program directory and the server's current book folder.
  bookfile::BookFolders Folders() const;
  downloads::ShelfDownloadList* DownloadList() const;
  downloads::DownloadCenter* Center() const;

  using Request = const cmdserver::CommandRequest&;
  using Response = cmdserver::CommandResponse*;
  void OpenVellum(Request request, Response response);
  void Spine(Request request, Response response);
  void SpineDelete(Request request, Response response);
  void SpineMove(Request request, Response response);
  void NoAnswer(Request request, Response response);
  void SpineImage(Request request, Response response);
  void SpineFind(Request request, Response response);
  void SpinePathName(Request request, Response response);
  void SpineSearch(Request request, Response response);
  void Catalogues(Request request, Response response);
  void CatalogueAdd(Request request, Response response);
  void CatalogueMove(Request request, Response response);
  void CatalogueDelete(Request request, Response response);
  void CatalogueModify(Request request, Response response);
  void CleanupRecycleBin(Request request, Response response);
  void RestoreRecycleBin(Request request, Response response);
  void DownloadFiles(Request request, Response response);
  void DownloadInfo(Request request, Response response);
  void DownloadPause(Request request, Response response);
  void DownloadStart(Request request, Response response);
  void DownloadDelete(Request request, Response response);
  void GetDownloaded(Request request, Response response);
  void ResetBookFolder(Request request, Response response);
  void Test(Request request, Response response);

  struct Command {
    std::string_view name;
    void (ShelfCommandHandler::*run)(Request, Response);
  };
  static const Command kCommands[];

  const ServerAccess server_;
};

// A `page` or `pageSize` value: a decimal integer, blanks around it allowed;
// missing, not a number, 0 or negative gives 1, and a value past the int
// range gives the largest int.
int PagingNumber(std::string_view text);

// True when `address` is an http address on the scheme, host and port of
// `configured` (a store address from the profile file).
bool IsOnStoreServer(std::string_view address, std::string_view configured);

}  // namespace shelf

#endif  // VELLUM_SHELF_SHELF_COMMAND_HANDLER_H_
