// SPDX-License-Identifier: MIT
#include "tools/store/testing/store_process.h"

#include <httplib.h>

#include <sstream>

namespace store::testing {

using std::chrono::milliseconds;

std::unique_ptr<StoreProcess> StoreProcess::Start(const std::string& folder,
                                                  const std::vector<std::string>& args) {
  // Port 0 lets the store pick a free port and report it; --until-input-ends lets the destructor
  // stop it by closing its input.
  std::vector<std::string> all = {"--root", folder, "--host", "127.0.0.1", "--port", "0",
                                  "--until-input-ends"};
  all.insert(all.end(), args.begin(), args.end());
  auto child = platform::ChildProcess::Start(VELLUM_STORE_PROGRAM, all);
  if (!child) return nullptr;
  auto line = child->ReadLine(milliseconds(10000));
  // The first output line must arrive within 10 s and start with "port "; "port 41234" gives
  // 41234. Any other line, or a number that is not positive, fails the start.
  if (!line || line->rfind("port ", 0) != 0) return nullptr;
  int port = std::atoi(line->c_str() + 5);
  if (port <= 0) return nullptr;
  return std::unique_ptr<StoreProcess>(new StoreProcess(std::move(child), port));
}

StoreProcess::~StoreProcess() {
  child_->CloseInput();
  // Waits up to 5 s for the store to end on its own before killing it.
  if (!child_->Wait(milliseconds(5000))) child_->Kill();
}

std::string StoreProcess::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string StoreProcess::DownloadRequestUrl(const std::string& ids) const {
  return Url("/download?books=" + ids);
}

std::string StoreProcess::Get(const std::string& path, bool* ok) {
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Get(path.c_str());
  *ok = res && res->status == 200;
  return res ? res->body : std::string();
}

bool StoreProcess::SetFault(const std::string& book, const std::string& options) {
  bool ok = false;
  // Book b1 with count=1 gives /control/fault?book=b1&count=1; an empty book sends the options
  // alone, which sets the plan for every book.
  std::string path = "/control/fault?" + (book.empty() ? "" : "book=" + book + "&") + options;
  Get(path, &ok);
  return ok;
}

bool StoreProcess::Reset() {
  bool ok = false;
  Get("/control/reset", &ok);
  return ok;
}

std::vector<std::string> StoreProcess::Log() {
  bool ok = false;
  std::istringstream text(Get("/control/log", &ok));
  std::vector<std::string> lines;
  // A failed request yields an empty body and so no lines.
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace store::testing
