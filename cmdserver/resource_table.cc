// SPDX-License-Identifier: MIT
#include "cmdserver/resource_table.h"

#include "cmdserver/text_case.h"

namespace cmdserver {

void ResourceTable::Add(std::span<const EmbeddedResource> resources) {
  // emplace leaves an existing key untouched, so when two names differ only in letter case the one
  // added first keeps its bytes.
  for (const EmbeddedResource& r : resources) by_lower_name_.emplace(AsciiLower(r.name), r.bytes);
}

std::optional<std::string_view> ResourceTable::Find(std::string_view name) const {
  // The query is lowered the same way as the stored keys, so "Logo.PNG" and "logo.png" reach the
  // same entry.
  auto it = by_lower_name_.find(AsciiLower(name));
  if (it == by_lower_name_.end()) return std::nullopt;
  return it->second;
}

}  // namespace cmdserver
