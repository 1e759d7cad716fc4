// SPDX-License-Identifier: MIT
#include "shelf/shelf_command_handler.h"

#include <charconv>
#include <climits>
#include <string>
#include <vector>

#include "bookfile/book_location.h"
#include "bookfile/book_registration.h"
#include "bookfile/cover_image.h"
#include "bookfile/plain_name.h"
#include "cmdserver/local_command_server.h"
#include "cmdserver/request_path.h"
#include "cmdserver/text_case.h"
#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/file_routines.h"
#include "common/http_url.h"
#include "common/settings.h"
#include "downloads/shelf_download_list.h"
#include "library/library.h"
#include "platform/file_system.h"
#include "platform/path_rules.h"
#include "shelf/command_line.h"
#include "shelf/cover_batch.h"

namespace shelf {
namespace {

constexpr char kTextXml[] = "text/xml";
constexpr char kImageJpeg[] = "image/jpeg";
constexpr char kApplicationJson[] = "application/json";

// The body is the literal "True" or "False", with no content type set.
void Truth(cmdserver::CommandResponse* response, bool value) {
  response->SetBody(value ? "True" : "False");
}

void Xml(cmdserver::CommandResponse* response, std::string text) {
  response->set_content_type(kTextXml);
  response->SetBody(std::move(text));
}

// Calls `each` with every entry of a comma-separated list, trimmed; empty
// entries are skipped.
template <typename Each>
void ForEachListed(std::string_view list, Each each) {
  // The loop runs while start <= size, so the text after the last comma is still visited. Empty
  // pieces are skipped: "a, b,,c," yields a, b and c.
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string entry = TrimWhiteSpace(
        list.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (!entry.empty()) each(entry);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

// The stored image kind a flag names: the cover kinds are folders written in
// lower case, and a file system that ignores case finds them whatever case
// the movie writes ("Thumb").
std::string_view ImageKind(std::string_view flag) {
  // The table's spelling is returned, so "THUMB" becomes the stored kind. A flag matching no kind
  // is passed on unchanged.
  for (std::string_view kind : bookfile::kCoverImageKinds)
    if (cmdserver::EqualsIgnoringCase(kind, flag)) return kind;
  return flag;
}

// Where "onOpenVellum" looks for `path`: without surrounding quotes, and from
// the program directory when relative, as the container itself is opened.
std::string ContainerPath(std::string_view path, const std::string& program_directory) {
  while (!path.empty() && path.front() == '"') path.remove_prefix(1);
  while (!path.empty() && path.back() == '"') path.remove_suffix(1);
  // Empty and absolute paths are kept as they are. "\"Books/x.vellum\"" loses its quotes and
  // becomes program_directory joined with Books/x.vellum.
  if (path.empty() || platform::IsAbsolutePath(path)) return std::string(path);
  return common::JoinPath(program_directory, path);
}

}  // namespace

// Dispatch looks the "do" value up here by exact name. The names are matched as written, including
// their case. "sort" and "GetSort" map to NoAnswer, leaving the response untouched.
const ShelfCommandHandler::Command ShelfCommandHandler::kCommands[] = {
    {"onOpenVellum", &ShelfCommandHandler::OpenVellum},
    {"spine", &ShelfCommandHandler::Spine},
    {"spineDelete", &ShelfCommandHandler::SpineDelete},
    {"spineMove", &ShelfCommandHandler::SpineMove},
    {"sort", &ShelfCommandHandler::NoAnswer},
    {"GetSort", &ShelfCommandHandler::NoAnswer},
    {"spineImage", &ShelfCommandHandler::SpineImage},
    {"spineImages", &ShelfCommandHandler::SpineImages},
    {"spineFind", &ShelfCommandHandler::SpineFind},
    {"spinePathName", &ShelfCommandHandler::SpinePathName},
    {"spineSearch", &ShelfCommandHandler::SpineSearch},
    {"cata", &ShelfCommandHandler::Catalogues},
    {"cataAdd", &ShelfCommandHandler::CatalogueAdd},
    {"cataMove", &ShelfCommandHandler::CatalogueMove},
    {"cataDel", &ShelfCommandHandler::CatalogueDelete},
    {"cataModify", &ShelfCommandHandler::CatalogueModify},
    {"CleanupRecyleBin", &ShelfCommandHandler::CleanupRecycleBin},
    {"RestoreRecyleBin", &ShelfCommandHandler::RestoreRecycleBin},
    {"downloadFiles", &ShelfCommandHandler::DownloadFiles},
    {"downloadInfo", &ShelfCommandHandler::DownloadInfo},
    {"downloadPause", &ShelfCommandHandler::DownloadPause},
    {"downloadStart", &ShelfCommandHandler::DownloadStart},
    {"downloadDelete", &ShelfCommandHandler::DownloadDelete},
    {"getDownloaded", &ShelfCommandHandler::GetDownloaded},
    {"onResetBookFolder", &ShelfCommandHandler::ResetBookFolder},
    {"onTest", &ShelfCommandHandler::Test},
};

// Always yields 1..INT_MAX. It trims, drops one leading '+', then parses. " 25 " gives 25 and "+3"
// gives 3. "0", "-5", "", "12abc" and a huge negative give 1. A positive number too long for long
// long, or one above INT_MAX, gives INT_MAX.
int PagingNumber(std::string_view text) {
  std::string trimmed = TrimWhiteSpace(text);
  std::string_view digits = trimmed;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range && !digits.empty() && digits.front() != '-')
    return INT_MAX;
  if (error != std::errc() || end != digits.data() + digits.size() || value < 1) return 1;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool IsOnStoreServer(std::string_view address, std::string_view configured) {
  auto target = common::ParseHttpUrl(address);
  auto store = common::ParseHttpUrl(configured);
  return target && store && target->https == store->https && target->port == store->port &&
         LowerAscii(target->host) == LowerAscii(store->host);
}

// The id is inserted as given, inside fixed CRLF-separated XML.
std::string ShelfCommandHandler::CatalogueAddedDocument(std::string_view id) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Root>\r\n<ID>" + std::string(id) +
         "</ID>\r\n</Root>\r\n";
}

void ShelfCommandHandler::Dispatch(const cmdserver::CommandRequest& request,
                                   cmdserver::CommandResponse* response) {
  // An unknown or missing command matches no entry and leaves the response untouched. The first
  // match ends the search.
  std::string command = request.Get("do");
  for (const Command& entry : kCommands) {
    if (entry.name == command) {
      (this->*entry.run)(request, response);
      return;
    }
  }
}

bool ShelfCommandHandler::ServeDocument(const cmdserver::CommandRequest& request,
                                        cmdserver::CommandResponse* response) {
  cmdserver::RequestPath path = cmdserver::SplitRequestPath(request.path());
  // Segment "0" serves only the movie, matched by name in any case. Segment "2" serves the
  // defaults that SpineImage redirects to.
  if (path.segment == "0" && cmdserver::EqualsIgnoringCase(path.name, ShelfState::kMovieName)) {
    response->SetStaticBody(state_.movie());
    return true;
  }
  // Any other name under "2" still returns true with a JPEG type but no body. Other segments
  // return false.
  if (path.segment != "2") return false;
  response->set_content_type(kImageJpeg);
  if (path.name == "spine1" || path.name == "spine2" || path.name == "spine3") {
    response->SetStaticBody(state_.default_spine());
  } else if (path.name == "Thumb") {
    response->SetStaticBody(state_.default_thumbnail());
  }
  return true;
}

// Null when no download list exists, so every download command must check it.
downloads::DownloadCenter* ShelfCommandHandler::Center() const {
  downloads::ShelfDownloadList* list = state_.download_list();
  return list ? &list->center() : nullptr;
}

// The response stays empty unless the path is an existing file and registration succeeds. Only
// then is "True" sent as XML.
void ShelfCommandHandler::OpenVellum(Request request, Response response) {
  bookfile::BookFolders folders = state_.folders();
  std::string path = ContainerPath(request.Get("path"), folders.program_directory);
  // Only an existing file is opened; the container check does the rest.
  if (path.empty() || platform::GetPathKind(path) != platform::PathKind::kFile) return;
  if (!bookfile::RegisterBookFile(folders, path)) return;
  response->set_content_type(kTextXml);
  response->SetBody("True");
}

void ShelfCommandHandler::Spine(Request request, Response response) {
  std::string xml;
  // The page size and page always reach the library as 1 or more. Any status other than kDone
  // leaves the response empty.
  if (library::ListShelf(request.Get("uid"), request.Get("cata"), request.Get("language"),
                         PagingNumber(request.Get("pagesize")), PagingNumber(request.Get("page")),
                         &xml, &state_.listing_cache()) == library::LibraryStatus::kDone)
    Xml(response, std::move(xml));
}

// Entries that are not plain names are skipped. The answer is always True, even if nothing was
// deleted.
void ShelfCommandHandler::SpineDelete(Request request, Response response) {
  const std::string uid = request.Get("uid");
  const std::string catalogue = request.Get("cataid");
  bookfile::BookFolders folders = state_.folders();
  ForEachListed(request.Get("items"), [&](const std::string& id) {
    if (!bookfile::IsPlainName(id)) return;
    if (library::DeleteBook(uid, id, catalogue) != library::LibraryStatus::kDone) return;
    // The file goes only with the book itself: a book that moved to the
    // recycle bin, or left one of the user's catalogues, is still in the
    // library and can be restored or opened.
    std::string location;
    if (library::BookLocation(uid, id, &location) == library::LibraryStatus::kNothingDone)
      bookfile::DeleteBookFile(folders, id);
  });
  Truth(response, true);
}

void ShelfCommandHandler::SpineMove(Request request, Response response) {
  const std::string uid = request.Get("uid");
  const std::string book = request.Get("bookid");
  const std::string target = request.Get("cata");
  // Moving to the recycle bin deletes the book from the catalogue named by cataid. Any other
  // target adds the book to that catalogue.
  library::LibraryStatus result = target != library::kRecycleBin
                                      ? library::AddBookToCatalogue(uid, book, target)
                                      : library::DeleteBook(uid, book, request.Get("cataid"));
  Truth(response, result == library::LibraryStatus::kDone);
}

void ShelfCommandHandler::NoAnswer(Request, Response) {}

void ShelfCommandHandler::SpineImage(Request request, Response response) {
  std::string flag = request.Get("flag");
  // A missing flag means spine1. The response is marked cacheable before the file is looked up.
  if (flag.empty()) flag = "spine1";
  response->set_content_type(kImageJpeg);
  response->set_cacheable(true);
  std::string path = bookfile::CoverImagePath(common::InstallDirectory(), request.Get("language"),
                                              ImageKind(flag), request.Get("id"));
  // An empty image is what an import cut short leaves: it counts as missing.
  if (!path.empty() && response->SetFileBody(path)) return;
  // If no stored image is found, spine flags redirect only when a default spine exists. "Thumb",
  // spelled exactly so, always redirects. Any other flag gets an empty JPEG response.
  if (flag == "spine1" || flag == "spine2" || flag == "spine3") {
    if (!state_.default_spine().empty())
      response->set_redirect_location("/2/" + flag);
  } else if (flag == "Thumb") {
    response->set_redirect_location("/2/Thumb");
  }
}

void ShelfCommandHandler::SpineImages(Request request, Response response) {
  std::vector<std::string> ids;
  ForEachListed(request.Get("ids"), [&](std::string id) { ids.push_back(std::move(id)); });
  // A list longer than kMaxCoverBatchIds gets no answer at all, not even a content type.
  if (ids.size() > kMaxCoverBatchIds) return;
  response->set_content_type(kApplicationJson);
  response->SetBody(CoverBatch(common::InstallDirectory(), request.Get("language"),
                               ImageKind(request.Get("flag")), ids));
}

void ShelfCommandHandler::SpineFind(Request request, Response response) {
  std::string id = request.Get("bookid");
  // A name that is not plain answers False without a lookup.
  Truth(response, bookfile::IsPlainName(id) && !bookfile::LocateBookFile(state_.folders(), id).empty());
}

void ShelfCommandHandler::SpinePathName(Request request, Response response) {
  std::string id = request.Get("bookid");
  if (!bookfile::IsPlainName(id)) return;
  std::string path = bookfile::LocateBookFile(state_.folders(), id);
  // A found path is sent in the ANSI code page. An unknown book leaves the body empty.
  if (!path.empty()) response->SetBody(common::Utf8ToAnsi(path));
}

void ShelfCommandHandler::SpineSearch(Request request, Response response) {
  std::string condition = request.Get("where");
  // "where" takes precedence. If type or content is missing too, the search runs with an empty
  // condition.
  if (condition.empty()) {
    std::string type = request.Get("type");
    std::string content = request.Get("content");
    if (!type.empty() && !content.empty()) {
      // A type that names no column finds nothing to search.
      std::optional<std::string> simple = library::SimpleSearchCondition(type, content);
      if (!simple) return;
      condition = std::move(*simple);
    }
  }
  std::string xml;
  if (library::SearchBooks(request.Get("uid"), request.Get("language"), condition,
                           request.Get("orderby"), PagingNumber(request.Get("pagesize")),
                           PagingNumber(request.Get("page")), &xml,
                           &state_.listing_cache()) == library::LibraryStatus::kDone)
    Xml(response, std::move(xml));
}

void ShelfCommandHandler::Catalogues(Request request, Response response) {
  std::string xml;
  // The body is set only for a listed, non-empty result, and no content type is set.
  if (library::ListCatalogues(request.Get("uid"), "", true, &xml) ==
          library::CatalogueListStatus::kListed &&
      !xml.empty())
    response->SetBody(std::move(xml));
}

void ShelfCommandHandler::CatalogueAdd(Request request, Response response) {
  std::string id;
  // On kDone, the new catalogue's id, filled in by AddCatalogue, is answered as XML.
  if (library::AddCatalogue(request.Get("uid"), &id, request.Get("parent"), request.Get("title"),
                            "False", "") == library::LibraryStatus::kDone)
    Xml(response, CatalogueAddedDocument(id));
}

void ShelfCommandHandler::CatalogueMove(Request request, Response response) {
  Truth(response, library::MoveEntry(request.Get("uid"), request.Get("item"),
                                     request.Get("parent")) == library::LibraryStatus::kDone);
}

void ShelfCommandHandler::CatalogueDelete(Request request, Response response) {
  Truth(response, library::DeleteCatalogue(request.Get("uid"), request.Get("item")) ==
                      library::LibraryStatus::kDone);
}

void ShelfCommandHandler::CatalogueModify(Request request, Response response) {
  Truth(response, library::RenameCatalogue(request.Get("uid"), request.Get("item"),
                                           request.Get("title")) == library::LibraryStatus::kDone);
}

void ShelfCommandHandler::CleanupRecycleBin(Request request, Response response) {
  std::vector<std::string> removed;
  // The files of every removed id are deleted, whatever the overall status. The answer reflects
  // only that status.
  library::LibraryStatus result = library::EmptyRecycleBin(request.Get("uid"), &removed);
  bookfile::BookFolders folders = state_.folders();
  for (const std::string& id : removed) bookfile::DeleteBookFile(folders, id);
  Truth(response, result == library::LibraryStatus::kDone);
}

void ShelfCommandHandler::RestoreRecycleBin(Request request, Response response) {
  Truth(response, library::RestoreFromRecycleBin(request.Get("uid"), request.Get("bookid")) ==
                      library::LibraryStatus::kDone);
}

void ShelfCommandHandler::DownloadFiles(Request request, Response response) {
  std::string address = request.Get("url");
  // Only the store's own servers are asked: a page must not make the shelf
  // fetch whatever address it likes.
  downloads::ShelfDownloadList* list = state_.download_list();
  // Only addresses on the configured store or login server are queued. The answer is True even
  // when the address is refused or no list exists.
  if (list && (IsOnStoreServer(address, common::StoreWebAddress()) ||
               IsOnStoreServer(address, common::StoreLoginAddress())))
    list->RequestDownload(std::move(address), request.Get("uid"));
  Truth(response, true);
}

void ShelfCommandHandler::DownloadInfo(Request, Response response) {
  if (downloads::DownloadCenter* center = Center()) response->SetBody(center->ListText());
}

void ShelfCommandHandler::DownloadPause(Request request, Response response) {
  downloads::DownloadCenter* center = Center();
  // False when no download list exists, or when the centre does not accept the change.
  Truth(response, center && center->SetPaused(request.Get("bookid"), request.Get("uid"), true));
}

void ShelfCommandHandler::DownloadStart(Request request, Response response) {
  downloads::DownloadCenter* center = Center();
  Truth(response, center && center->SetPaused(request.Get("bookid"), request.Get("uid"), false));
}

void ShelfCommandHandler::DownloadDelete(Request request, Response response) {
  downloads::DownloadCenter* center = Center();
  Truth(response, center && center->RemoveDownloads(request.Get("bookid"), request.Get("uid")));
}

void ShelfCommandHandler::GetDownloaded(Request, Response response) {
  // Without a download list the body stays empty.
  if (downloads::DownloadCenter* center = Center()) response->SetBody(center->TakeFinished());
}

void ShelfCommandHandler::ResetBookFolder(Request, Response response) {
  // The folder is read again from the settings and stored in the shared state, so that later
  // lookups use it.
  state_.set_book_folder(common::BookFolder());
  Truth(response, true);
}

// Answers "OK" to any request.
void ShelfCommandHandler::Test(Request, Response response) { response->SetBody("OK"); }

}  // namespace shelf
