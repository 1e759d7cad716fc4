// SPDX-License-Identifier: MIT
// The merged view of registered classes (file types, address schemes, COM
// classes) that the system calls HKEY_CLASSES_ROOT: reads look at the user's
// classes first, then the machine's; writes go to the user's classes, which
// need no administrator and win over the machine's. Key paths are relative to
// the classes root (".vellum", "CLSID\\{...}"). Thread-safe.
#ifndef VELLUM_CONTROL_CLASSES_ROOT_H_
#define VELLUM_CONTROL_CLASSES_ROOT_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace control {

bool ClassesKeyExists(std::string_view key);
// The key's default value when it is a text (up to its first zero byte).
std::optional<std::string> ReadClassesDefault(std::string_view key);
// Creates the key when needed. `name` "" is the default value.
bool WriteClassesValue(std::string_view key, std::string_view name,
                       const platform::RegistryValue& value);
bool CreateClassesKey(std::string_view key);
// Removes the key with its subkeys from the user's classes.
bool DeleteClassesKey(std::string_view key);
std::optional<platform::RegistryValue> ReadClassesValue(std::string_view key,
                                                        std::string_view name);

}  // namespace control

#endif  // VELLUM_CONTROL_CLASSES_ROOT_H_
