// SPDX-License-Identifier: MIT
// The shelf's command table: every `do` command the shelf movie sends to the
// command server (the shelves page by page, searches, catalogues, cover
// images, the recycle bin, downloads), and the movie's own documents (the
// movie, the default images under "/2/"). The command server answers
// "onTest" before the table is asked; the table answers it too, so that it
// is complete on its own.
//
// Commands are compared exactly, case included; an unknown one, "sort" and
// "GetSort" leave the body empty (404). Values from a request never reach SQL
// or a file name unchecked: searches go through the library's condition
// language, and ids, flags and languages that become file names must be
// plain names (bookfile/plain_name.h), else they count as missing files.
//
// Thread-safe: Dispatch keeps no state of its own and runs on the server's
// client threads, several at once. What the commands share (the book folder,
// the download list, the documents) is the shelf's state, which outlives
// every request.
#ifndef VELLUM_SHELF_SHELF_COMMAND_HANDLER_H_
#define VELLUM_SHELF_SHELF_COMMAND_HANDLER_H_

#include <string>
#include <string_view>

#include "cmdserver/command_handler.h"
#include "downloads/download_center.h"
#include "shelf/shelf_state.h"

namespace shelf {

class ShelfCommandHandler : public cmdserver::CommandHandler {
 public:
  explicit ShelfCommandHandler(ShelfState* state) : state_(*state) {}

  void Dispatch(const cmdserver::CommandRequest& request,
                cmdserver::CommandResponse* response) override;
  // "/Shelf_FLASH.swf" (any case, also below "/0/") and "/2/spine1" to
  // "/2/spine3" and "/2/Thumb".
  bool ServeDocument(const cmdserver::CommandRequest& request,
                     cmdserver::CommandResponse* response) override;

  // The body of "cataAdd" for a new catalogue's id.
  static std::string CatalogueAddedDocument(std::string_view id);

 private:
  downloads::DownloadCenter* Center() const;

  using Request = const cmdserver::CommandRequest&;
  using Response = cmdserver::CommandResponse*;
  void OpenVellum(Request request, Response response);
  void Spine(Request request, Response response);
  void SpineDelete(Request request, Response response);
  void SpineMove(Request request, Response response);
  void NoAnswer(Request request, Response response);
  void SpineImage(Request request, Response response);
  void SpineImages(Request request, Response response);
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

  ShelfState& state_;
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
