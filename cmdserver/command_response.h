// SPDX-License-Identifier: MIT
// What a command handler produces for one request: body bytes, content type,
// caching and an optional redirect. Used on one client thread.
#ifndef VELLUM_CMDSERVER_COMMAND_RESPONSE_H_
#define VELLUM_CMDSERVER_COMMAND_RESPONSE_H_

#include <string>
#include <string_view>

namespace cmdserver {

class CommandResponse {
 public:
  CommandResponse() = default;
  // The body may point into the object itself.
  CommandResponse(const CommandResponse&) = delete;
  CommandResponse& operator=(const CommandResponse&) = delete;

  // A body the response owns.
  void SetBody(std::string bytes) {
    owned_ = std::move(bytes);
    body_ = owned_;
    static_ = false;
  }
  // A body owned elsewhere (a built-in resource); it is never copied into a
  // new body. REQUIRES: `bytes` outlive the response.
  void SetStaticBody(std::string_view bytes) {
    owned_.clear();
    body_ = bytes;
    static_ = true;
  }
  // Empty when there is no body; an empty body answers "404 Resource not found".
  std::string_view body() const { return body_; }
  bool is_static() const { return static_; }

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
  std::string content_type_ = "text/html";
  bool cacheable_ = false;
  std::string redirect_location_;
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_COMMAND_RESPONSE_H_
