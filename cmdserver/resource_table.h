// SPDX-License-Identifier: MIT
// Built-in resources by name, looked up without regard to case. Filled before
// use and read-only afterwards, so lookups are safe from any thread.
#ifndef VELLUM_CMDSERVER_RESOURCE_TABLE_H_
#define VELLUM_CMDSERVER_RESOURCE_TABLE_H_

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmdserver/embedded_resource.h"

namespace cmdserver {

class ResourceTable {
 public:
  // Adds resources; for a name already present the earlier entry stays.
  void Add(std::span<const EmbeddedResource> resources);

  // The bytes of the resource `name` (any letter case), which live as long as
  // the program; nullopt when there is none.
  std::optional<std::string_view> Find(std::string_view name) const;

 private:
  std::map<std::string, std::string_view, std::less<>> by_lower_name_;
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_RESOURCE_TABLE_H_
