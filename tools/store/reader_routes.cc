// SPDX-License-Identifier: MIT
#include "tools/store/reader_routes.h"

namespace store {
namespace {

constexpr char kHtml[] = "text/html; charset=utf-8";

// Wraps `body` in a complete HTML page whose title also appears as the top heading.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body><h1>" + title + "</h1>" + body + "</body></html>";
}

}  // namespace

// Appends under mu_, so posts answered on different server threads are stored one after another in
// the order they take the lock.
void ReadingTimes::Add(std::string body) {
  std::lock_guard<std::mutex> lock(mu_);
  bodies_.push_back(std::move(body));
}

std::vector<std::string> ReadingTimes::All() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Returns a copy made under the lock, so the caller can walk it while new posts keep arriving.
  return bodies_;
}

void AddReaderRoutes(httplib::Server& server, StoreState& state, ReadingTimes& times) {
  server.Post("/ReadTimeLog.aspx",
              [&state, &times](const httplib::Request& req, httplib::Response& res) {
                // Only the method and path go into the shared request log; the form body itself is
                // kept in `times` for /control/read-times.
                state.Log("POST " + req.path);
                times.Add(req.body);
                res.set_content("OK", "text/plain");
              });
  server.Get("/softdown.aspx", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Page("Vellum Shelf", "<p>The full edition reads the books on your "
                                         "computer as well as online books.</p>"),
                    kHtml);
  });
  server.Get("/download/firewall/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Page("Firewall settings", "<p>Allow VelShelf and VelReader to accept "
                                              "connections from this computer (127.0.0.1).</p>"),
                    kHtml);
  });
  server.Get("/control/read-times", [&times](const httplib::Request&, httplib::Response& res) {
    std::string text;
    // Each body gets its own trailing newline, so two posts give two lines and no posts give an
    // empty answer.
    for (const std::string& body : times.All()) text += body + "\n";
    res.set_content(text, "text/plain");
  });
}

}  // namespace store
