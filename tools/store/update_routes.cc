// SPDX-License-Identifier: MIT
#include "tools/store/update_routes.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tools/signing/release_signer.h"
#include "tools/store/book_routes.h"

namespace store {
namespace {

// Read afresh at each request, so edits show up without a restart; nullopt when the file cannot be
// opened.
std::optional<std::string> ReadList(const StoreState& state) {
  std::ifstream file(state.folder() + "/update/UpdateList.xml", std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The fault plan key of an update file: its last part up to the first ".";
// empty for a path that could leave the folder.
std::string FileKey(const std::string& path) {
  // Each slash-separated part must pass IsServableName, including the empty part after a trailing
  // slash; a single refusal gives the empty key.
  size_t start = 0;
  std::string part;
  // The <= also visits the part after a final slash; the loop ends once start reaches size() + 1.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    part = path.substr(start, end - start);
    if (!IsServableName(part)) return {};
    start = end + 1;
  }
  // a/b/Setup.tar.gz gives the key Setup.
  return part.substr(0, part.find('.'));
}

}  // namespace

void AddUpdateRoutes(httplib::Server& server, StoreState& state, std::string signing_key_pem) {
  server.Get("/VellumUpdate/UpdateList.aspx",
             [&state](const httplib::Request& req, httplib::Response& res) {
               std::optional<std::string> list = ReadList(state);
               // The list route takes no fault plan, so its log line has no faults field.
               state.Log(req.method + " " + req.path + " status=" + (list ? "200" : "404"));
               if (!list) {
                 res.status = 404;
                 return;
               }
               res.set_content(*list, "text/xml; charset=utf-8");
             });
  server.Get("/VellumUpdate/UpdateList.aspx.sig",
             [&state, key = std::move(signing_key_pem)](const httplib::Request& req,
                                                         httplib::Response& res) {
               std::optional<std::string> list = ReadList(state);
               std::optional<std::string> signature;
               // Signed at each request over exactly the bytes the list route would send now; a
               // missing list or no key gives 404.
               if (list && !key.empty()) signature = tools::SignEd25519(key, *list);
               state.Log(req.method + " " + req.path + " status=" + (signature ? "200" : "404"));
               if (!signature) {
                 res.status = 404;
                 return;
               }
               res.set_content(*signature, "application/octet-stream");
             });
  server.Get(R"(/VellumUpdate/Files/(.+))",
             [&state](const httplib::Request& req, httplib::Response& res) {
               std::string path = req.matches[1];
               std::string file = state.folder() + "/update/Files/" + path;
               std::string line = req.method + " " + req.path;
               std::string key = FileKey(path);
               std::error_code ec;
               // A refused path gives 404 before the file system is checked and without taking a
               // plan.
               if (key.empty() || !std::filesystem::is_regular_file(file, ec)) {
                 res.status = 404;
                 state.Log(line + " status=404 faults=-");
                 return;
               }
               FaultPlan plan = state.TakePlan(key);
               // not-found is handled here, before ServeFile, and the log line names the plan that
               // caused the 404.
               if (plan.not_found) {
                 res.status = 404;
                 state.Log(line + " status=404 faults=" + DescribeFaultPlan(plan));
                 return;
               }
               // The plan has already been counted against its count, also when it answered 404
               // above.
               ServeFile(state, req, res, file, plan, line);
             });
}

}  // namespace store
