// SPDX-License-Identifier: MIT
// What a command handler produces for one request: body bytes, content type,
// caching and an optional redirect. Used on one client thread.
//
// The body is bytes in memory, or a range of an open file (SetFileBody): a
// small range is read at once, a larger one is sent straight from the file
// after the header, so serving a large file costs no memory of its size.
#ifndef VELLUM_CMDSERVER_COMMAND_RESPONSE_H_
#define VELLUM_CMDSERVER_COMMAND_RESPONSE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cmdserver/file_range.h"
#include "platform/random_access_file.h"

namespace cmdserver {

class CommandResponse {
 public:
  // File bodies up to this size are read into memory and go out with the
  // header in one piece; larger ones are sent from the file.
  static constexpr uint64_t kInlineFileBytes = 64 << 10;

  CommandResponse() = default;
  // The body may point into the object itself.
  CommandResponse(const CommandResponse&) = delete;
  CommandResponse& operator=(const CommandResponse&) = delete;

  // A body the response owns.
  void SetBody(std::string bytes) {
    owned_ = std::move(bytes);
    body_ = owned_;
    static_ = false;
    file_ = {};
  }
  // A body owned elsewhere (a built-in resource); it is never copied into a
  // new body. REQUIRES: `bytes` outlive the response.
  void SetStaticBody(std::string_view bytes) {
    owned_.clear();
    body_ = bytes;
    static_ = true;
    file_ = {};
  }
  // `length` bytes of `file` from `offset` (a range checked against the file
  // by the caller). False, leaving no body, when the range is empty or a
  // small range cannot be read.
  bool SetFileBody(std::shared_ptr<const platform::RandomAccessFile> file, uint64_t offset,
                   uint64_t length);
  // The whole regular file at `path`. False, leaving no body, when it cannot
  // be opened or read, or is empty.
  bool SetFileBody(const std::string& path);

  // The body in memory. Empty when there is none or the body is a file.
  std::string_view body() const { return body_; }
  bool is_static() const { return static_; }
  // The body's file range when it is sent from a file; `file` null otherwise.
  const FileRange& file_body() const { return file_; }
  // Bytes of the body wherever they are; 0 answers "404 Resource not found".
  uint64_t body_size() const { return file_.file ? file_.length : body_.size(); }

  // Starts as the type of the request path's extension ("text/html" when it
  // has none in the table); a handler may replace it.
  const std::string& content_type() const { return content_type_; }
  void set_content_type(std::string type) { content_type_ = std::move(type); }

  // An answer that may be cached for a day instead of "no-cache".
  bool cacheable() const { return cacheable_; }
  void set_cacheable(bool cacheable) { cacheable_ = cacheable; }

  // When not empty the answer is a redirect there and the body is not sent.
  const std::string& redirect_location() const { return redirect_location_; }
  void set_redirect_location(std::string location) { redirect_location_ = std::move(location); }

 private:
  std::string owned_;
  std::string_view body_;
  bool static_ = false;
  FileRange file_;
  std::string content_type_ = "text/html";
  bool cacheable_ = false;
  std::string redirect_location_;
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_COMMAND_RESPONSE_H_
