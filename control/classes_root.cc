// SPDX-License-Identifier: MIT
#include "control/classes_root.h"

namespace control {
namespace {

using platform::RegistryHive;

// Maps key paths relative to the classes root onto the user's and the machine's Classes keys and
// routes each call. Existence checks and reads look in the user's hive before the machine's.
// Writes, key creation and deletion touch only the user's hive. ReadClassesDefault goes through
// ReadClassesValue, so it picks its hive by the same rule.
std::string UserKey(std::string_view key) { return "Software\\Classes\\" + std::string(key); }
std::string MachineKey(std::string_view key) { return "SOFTWARE\\Classes\\" + std::string(key); }

}  // namespace

bool ClassesKeyExists(std::string_view key) {
  return platform::RegistryKeyExists(RegistryHive::kCurrentUser, UserKey(key)) ||
         platform::RegistryKeyExists(RegistryHive::kLocalMachine, MachineKey(key));
}

std::optional<platform::RegistryValue> ReadClassesValue(std::string_view key,
                                                        std::string_view name) {
  // The hive is picked by whether the key exists, not the value: when the user's key exists but
  // lacks `name`, the machine's value is never read.
  if (platform::RegistryKeyExists(RegistryHive::kCurrentUser, UserKey(key)))
    return platform::ReadRegistryValue(RegistryHive::kCurrentUser, UserKey(key), name);
  return platform::ReadRegistryValue(RegistryHive::kLocalMachine, MachineKey(key), name);
}

std::optional<std::string> ReadClassesDefault(std::string_view key) {
  std::optional<platform::RegistryValue> value = ReadClassesValue(key, "");
  if (!value || value->type != platform::RegistryType::kString) return std::nullopt;
  // With no zero byte, find returns npos and the whole data is kept.
  return value->data.substr(0, value->data.find('\0'));
}

bool WriteClassesValue(std::string_view key, std::string_view name,
                       const platform::RegistryValue& value) {
  return platform::WriteRegistryValue(RegistryHive::kCurrentUser, UserKey(key), name, value);
}

bool CreateClassesKey(std::string_view key) {
  return platform::CreateRegistryKey(RegistryHive::kCurrentUser, UserKey(key));
}

bool DeleteClassesKey(std::string_view key) {
  return platform::DeleteRegistryKey(RegistryHive::kCurrentUser, UserKey(key));
}

}  // namespace control
