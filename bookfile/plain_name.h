// SPDX-License-Identifier: MIT
// The check every text from a container or a request passes before it becomes
// one component of a file or folder name: book ids, language codes and image
// kinds. Stateless, thread-safe.
#ifndef VELLUM_BOOKFILE_PLAIN_NAME_H_
#define VELLUM_BOOKFILE_PLAIN_NAME_H_

#include <cstddef>
#include <string_view>

namespace bookfile {

// Longest accepted name, in bytes; store ids and language codes are far shorter.
inline constexpr size_t kMaxPlainNameLength = 128;

// True when `name` is not empty, at most kMaxPlainNameLength bytes, contains
// no "/", "\\" or ":", no control character and no "..", and is not ".";
// such a name names exactly one entry inside whatever folder it is added to.
bool IsPlainName(std::string_view name);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_PLAIN_NAME_H_
