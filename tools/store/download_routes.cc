// SPDX-License-Identifier: MIT
#include "tools/store/download_routes.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "tools/store/xml_text.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// The first <title> of the container's header, or "" when there is none.
std::string TitleOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Only the first 64 KiB are searched; a title beyond that, or after the first NUL byte, is not
  // found.
  std::string header(65536, '\0');
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  header.resize(static_cast<size_t>(file.gcount()));
  // Cutting at the first NUL keeps the search inside the text header and out of the binary data
  // that may follow.
  header.resize(std::min(header.size(), header.find('\0')));
  size_t open = header.find("<title>");
  if (open == std::string::npos) return "";
  open += 7;
  size_t close = header.find("</title>", open);
  if (close == std::string::npos) return "";
  return UnescapeXml(header.substr(open, close - open));
}

std::string DownloadBlock(const StoreState& state, const std::string& host,
                          const std::string& id) {
  std::string path = state.folder() + "/" + id + ".vellum";
  std::error_code ec;
  // Defaults for a missing container: its id as the name and "0.00 M" as the size, so any id still
  // gets a block.
  std::string name = id, date = "2026-01-01", size = "0.00 M";
  if (fs::is_regular_file(path, ec)) {
    std::string title = TitleOf(path);
    if (!title.empty()) name = title;
    char buf[64];
    // Megabytes to two places, e.g. 1572864 bytes gives "1.50 M".
    std::snprintf(buf, sizeof buf, "%.2f M", static_cast<double>(fs::file_size(path, ec)) / 1048576.0);
    size = buf;
  }
  return "<Download>\r\n"
         "<DownloadUrl>" + EscapeXml("http://" + host + "/books/" + id + ".vellum") + "</DownloadUrl>\r\n"
         "<BookID>" + EscapeXml(id) + "</BookID>\r\n"
         "<BookName>" + EscapeXml(name) + "</BookName>\r\n"
         "<PublishDate>" + date + "</PublishDate>\r\n"
         "<FileSize>" + size + "</FileSize>\r\n"
         "</Download>\r\n";
}

}  // namespace

void AddDownloadRoutes(httplib::Server& server, StoreState& state) {
  server.Get("/download", [&state](const httplib::Request& req, httplib::Response& res) {
    std::string books = req.get_param_value("books");
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Downloads uid=\"" +
                       EscapeXml(req.get_param_value("uid")) + "\">\r\n";
    size_t start = 0;
    // Splits on commas and skips empty pieces: "a,,b," yields a and b. The loop stops once `start`
    // passes the end, after the piece following the last comma.
    while (!books.empty() && start <= books.size()) {
      size_t comma = books.find(',', start);
      if (comma == std::string::npos) comma = books.size();
      std::string id = books.substr(start, comma - start);
      if (!id.empty()) text += DownloadBlock(state, req.get_header_value("Host"), id);
      start = comma + 1;
    }
    text += "</Downloads>\r\n";
    state.Log("GET /download books=" + books + " status=200");
    res.set_content(text, "text/xml");
  });
}

}  // namespace store
