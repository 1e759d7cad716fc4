// SPDX-License-Identifier: MIT
#include "reader/reader_service.h"

#include <cstdio>

#include "bookfile/ascii_text.h"
#include "cmdserver/request_path.h"
#include "cmdserver/served_file.h"
#include "common/codecs.h"
#include "common/file_routines.h"
#include "common/settings.h"
#include "common/xml_dom_document.h"
#include "platform/file_system.h"
#include "reader/reader_ports.h"

namespace reader {
namespace {

// The same declaration opens both the success and the failure documents.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

// Compares the tail in any letter case, so "theme.MP3" ends with ".mp3"; a text shorter than the
// suffix never matches.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         bookfile::EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

// The stored header without its XML declaration.
std::string_view WithoutDeclaration(std::string_view header) {
  // A header without a declaration is kept whole; one whose declaration has no closing '>' yields
  // nothing at all.
  if (!header.starts_with("<?")) return header;
  size_t end = header.find('>');
  return end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
}

// The contents document's root element as the XML reader writes it; empty
// when the bytes are not XML.
std::string ContentsElement(const std::optional<std::string>& bytes) {
  // A missing contents file leaves an empty line where the contents element would stand in the
  // answer.
  if (!bytes) return std::string();
  common::XmlDomDocument doc;
  // NextElement moves to the root element, and ElementText returns that whole element as text.
  if (!doc.SetText(*bytes) || !doc.NextElement()) return std::string();
  return doc.ElementText();
}

}  // namespace

// For code 2 this gives the declaration, then "<root>", "<ErrorCode>2</ErrorCode>" and "</root>"
// on lines of their own, each ended by CRLF.
std::string OpenFailureDocument(int code) {
  return std::string(kDeclaration) + "\r\n<root>\r\n<ErrorCode>" + std::to_string(code) +
         "</ErrorCode>\r\n</root>\r\n";
}

ReaderService::ReaderService(Options options)
    : options_(std::move(options)),
      books_([this](const std::string& address) {
        // Every address the cache opens goes through OpenLocal with the install directory, which
        // is where relative book paths are resolved; options_ is declared before books_, so it is
        // built before the factory can be used.
        return ReaderBook::OpenLocal(address, options_.install_directory);
      }) {
  // The table receives cmdserver's own resources first and the program's after them.
  resources_.Add(cmdserver::ServerResources());
  resources_.Add(options_.resources);
  // The channel service exists only with a secret and is given this service as the handler it
  // passes on to.
  if (options_.access_key) {
    channels_ = std::make_unique<cmdserver::ChannelService>(options_.access_key, this,
                                                            options_.page_language);
  }
}

ReaderService::~ReaderService() {
  // No request may still be answered from a book that closes.
  server_.reset();
  books_.Clear();
}

bool ReaderService::StartServer(const std::string& root_folder, uint16_t first_port) {
  cmdserver::LocalCommandServer::Options options;
  options.commands = this;
  // With channels, requests reach the channel service first, and it falls back to this object.
  if (channels_) options.commands = channels_.get();
  // ReaderPortPolicy turns first_port into the reader's port search.
  options.ports = ReaderPortPolicy(first_port);
  options.rules.access_key = options_.access_key;
  // Any earlier server is destroyed here when the new one takes its place.
  server_ = std::make_unique<cmdserver::LocalCommandServer>(std::move(options));
  common::CreateFolderTree(root_folder);
  if (server_->Start(root_folder)) return true;
  // Dropped on failure, so port() and server_address() report no server.
  server_.reset();
  return false;
}

// Gives -1 both before StartServer and after the server stops running.
int ReaderService::port() const { return server_ && server_->running() ? server_->port() : -1; }

std::string ReaderService::server_address() const {
  int port = this->port();
  return port < 0 ? std::string() : "http://127.0.0.1:" + std::to_string(port);
}

std::string ReaderService::OpenAnswer(std::string_view address, std::string_view uid,
                                      bool encode) {
  (void)uid;  // only an online book's fetch needs the user
  // Blanks are trimmed first, so an address with leading spaces still counts as online.
  std::string text(bookfile::TrimBlanks(address));
  std::string document;
  // An online address answers code 6 without touching the cache.
  if (text.starts_with(kOnlineScheme)) {
    // Online books are fetched by a service of their own; without it no
    // download address results.
    document = OpenFailureDocument(kOpenNoDownloadAddress);
  } else if (std::shared_ptr<ReaderBook> book = books_.Open(text); !book) {
    // A missing file and a file that is not a container both end here with code 3.
    document = OpenFailureDocument(kOpenBadContainer);
  } else if (!book->has_file_list() || book->header().contents_source.empty()) {
    // The book did open, so it is taken out of the cache again; after a failed open no book stays
    // behind.
    books_.Remove(book.get());
    document = OpenFailureDocument(kOpenNoFileList);
  } else {
    // Success document: declaration, ErrorCode 0, the stored header without its own declaration,
    // the contents root element, then "</root>" with no CRLF after it, unlike the failure
    // documents.
    document = std::string(kDeclaration) + "\r\n<root>\r\n<ErrorCode>0</ErrorCode>\r\n";
    document += WithoutDeclaration(book->header().stored_header);
    document += "\r\n";
    document += ContentsElement(book->ReadFile(book->header().contents_source));
    document += "\r\n</root>";
  }
  // `encode` is true when the request had no noEncode value; "noEncode=1" gives the plain text.
  if (!encode) return document;
  return common::ScrambleText(document, common::ScrambleKey());
}

std::optional<std::string> ReaderService::ReadBookFile(std::string_view book_id,
                                                       std::string_view name) {
  // FindBook takes a reference that is given back right after the read; when no book is found,
  // there is nothing to release.
  std::shared_ptr<ReaderBook> book = books_.FindBook(book_id);
  if (!book) return std::nullopt;
  // A local container never grows, so a file it lacks will not arrive.
  std::optional<std::string> bytes = book->ReadFile(name);
  books_.Release(book.get());
  return bytes;
}

std::optional<std::string_view> ReaderService::FindResource(std::string_view name) const {
  std::string key(name);
  // Built-in names are stored with backslashes (for example "ui\\reader\\index.html"), so a
  // request's slashes are turned into backslashes before the look-up.
  for (char& c : key) {
    if (c == '/') c = '\\';
  }
  return resources_.Find(key);
}

void ReaderService::Dispatch(const cmdserver::CommandRequest& request,
                             cmdserver::CommandResponse* response) {
  // The command is compared exactly, so "ontest" matches nothing here.
  std::string command = request.Get("do");
  if (command == "onOpenVellum") {
    response->SetBody(OpenAnswer(request.Get("path"), request.Get("uid"),
                                 request.Get("noEncode").empty()));
    response->set_content_type("text/xml");
  } else if (command == "onGetProgress") {
    ServeProgress(request.Get("bookid"), response);
  } else if (options_.more_commands) {
    // Without other commands the response is left empty, which the server answers with 404.
    options_.more_commands->Dispatch(request, response);
  }
}

void ReaderService::ServeProgress(std::string_view book_id,
                                  cmdserver::CommandResponse* response) {
  std::shared_ptr<ReaderBook> book = books_.FindBook(book_id);
  if (!book) return;
  // 128 bytes hold the fixed text and the number; "%2.2f" turns a progress of 1 into "1.00".
  char text[128];
  snprintf(text, sizeof(text),
           "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Progress>%2.2f</Progress>",
           static_cast<double>(book->progress()));
  // The reference is returned before the answer is built, leaving only the cache's own.
  books_.Release(book.get());
  response->SetBody(text);
  response->set_content_type("text/xml");
}

bool ReaderService::ServeDocument(const cmdserver::CommandRequest& request,
                                  cmdserver::CommandResponse* response) {
  // Segment "0" is a program file and "1" a book file; any other segment leaves the response
  // empty. Returning true claims every request.
  cmdserver::RequestPath path = cmdserver::SplitRequestPath(request.path());
  if (path.segment == "0") {
    ServeInstallFile(path.name, response);
  } else if (path.segment == "1") {
    ServeBookFile(path.name, response);
  }
  return true;
}

void ReaderService::ServeInstallFile(std::string_view name,
                                     cmdserver::CommandResponse* response) const {
  // ResolveProgramFile gives no path for a name it refuses; then only the built-in resources are
  // searched.
  if (std::optional<std::string> file = cmdserver::ResolveProgramFile(options_.install_directory, name)) {
    // A file larger than kMaxInstallFileBytes is not read, so it falls back to a built-in
    // resource.
    std::optional<std::string> bytes = platform::ReadWholeFile(*file, kMaxInstallFileBytes);
    // An empty install file does not hide a built-in resource of the same name.
    if (bytes && !bytes->empty()) {
      response->SetBody(std::move(*bytes));
      return;
    }
  }
  if (std::optional<std::string_view> bytes = FindResource(name)) response->SetStaticBody(*bytes);
}

void ReaderService::ServeBookFile(std::string_view rest, cmdserver::CommandResponse* response) {
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return;
  std::string_view file_name = rest.substr(slash + 1);
  std::optional<std::string> bytes = ReadBookFile(rest.substr(0, slash), file_name);
  // An empty book file is answered as missing.
  if (!bytes || bytes->empty()) return;
  response->SetBody(std::move(*bytes));
  // Only the final extension counts, in any case: "theme.MP3" and "clip.flv" may be cached, but
  // "clip.flv.txt" may not.
  response->set_cacheable(EndsWithIgnoringCase(file_name, ".mp3") ||
                          EndsWithIgnoringCase(file_name, ".flv"));
}

}  // namespace reader
