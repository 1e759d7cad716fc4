// SPDX-License-Identifier: MIT
// One parsed request of the command server: method, path and parameters.
//
// Parameter names are stored lower-cased, so lookups ignore case; values are
// percent-decoded and otherwise the bytes as sent. Built by HttpServer on a
// client thread and read by the handler there; the parameter map has its own
// lock, so handlers may also read it from threads of their own while the
// request lives.
#ifndef VELLUM_CMDSERVER_COMMAND_REQUEST_H_
#define VELLUM_CMDSERVER_COMMAND_REQUEST_H_

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace cmdserver {

class CommandRequest {
 public:
  enum class Method { kGet = 1, kPost = 2 };

  CommandRequest(std::string default_document, std::string root_folder)
      : default_document_(std::move(default_document)), root_folder_(std::move(root_folder)) {}
  CommandRequest(const CommandRequest&) = delete;
  CommandRequest& operator=(const CommandRequest&) = delete;

  // The value of parameter `name` (any letter case), or "" when absent.
  std::string Get(std::string_view name) const;
  // Stores a parameter under its lower-cased name, replacing an earlier value.
  void Set(std::string_view name, std::string value);
  // Calls `visit` with every parameter's (lower-case) name and value, in
  // name order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [name, value] : parameters_) visit(name, value);
  }
  // Forgets every parameter.
  void ClearParameters();

  Method method() const { return method_; }
  void set_method(Method method) { method_ = method; }
  // "" or "501 Not Implemented" for a method other than GET and POST.
  const std::string& status() const { return status_; }
  void set_status(std::string status) { status_ = std::move(status); }
  // The target without its query part.
  const std::string& path() const { return path_; }
  void set_path(std::string path) { path_ = std::move(path); }

  const std::string& default_document() const { return default_document_; }
  const std::string& root_folder() const { return root_folder_; }

 private:
  Method method_ = Method::kGet;
  std::string status_;
  std::string path_;
  const std::string default_document_;
  const std::string root_folder_;

  mutable std::mutex mu_;
  std::map<std::string, std::string, std::less<>> parameters_;  // guarded by mu_
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_COMMAND_REQUEST_H_
