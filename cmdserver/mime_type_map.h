// SPDX-License-Identifier: MIT
// The content type of a file extension, for answers that serve files and
// built-in resources. Fixed at construction; safe to read from any thread.
#ifndef VELLUM_CMDSERVER_MIME_TYPE_MAP_H_
#define VELLUM_CMDSERVER_MIME_TYPE_MAP_H_

#include <map>
#include <string>
#include <string_view>

namespace cmdserver {

class MimeTypeMap {
 public:
  // Fills the table in its fixed order; a later entry for an extension
  // replaces an earlier one ("arj" and "rtf" appear twice).
  MimeTypeMap();

  // The type for a lower-case extension without the dot, or nullptr.
  const std::string* Find(std::string_view extension) const;

 private:
  std::map<std::string, std::string, std::less<>> types_;
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_MIME_TYPE_MAP_H_
