// SPDX-License-Identifier: MIT
// A small registry: hives of keys holding typed values.
//
// Key paths use "\\" between components ("SOFTWARE\\VellumService"); key and
// value names compare without regard to case. Nothing is cached: every call
// reads the hive's store afresh, so a value written by another process is seen
// at the next call. Writes are atomic and serialised across processes.
// The POSIX back-end keeps each hive in a text file: HKEY_LOCAL_MACHINE in the
// install directory's Data folder, HKEY_CURRENT_USER in the user's config folder.
#ifndef VELLUM_PLATFORM_REGISTRY_H_
#define VELLUM_PLATFORM_REGISTRY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryHive { kLocalMachine, kCurrentUser };

// The numbers are the system's value type codes.
enum class RegistryType : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

struct RegistryValue {
  RegistryType type = RegistryType::kString;
  std::string data;  // text bytes; 4 little-endian bytes for kDword; raw bytes

  static RegistryValue String(std::string_view text);
  static RegistryValue Dword(uint32_t value);
  static RegistryValue Binary(std::string_view bytes);
  // The kDword value; std::nullopt for any other type or size.
  std::optional<uint32_t> AsDword() const;
};

bool RegistryKeyExists(RegistryHive hive, std::string_view key);
// Creates the key (and its parents); true when it exists afterwards.
bool CreateRegistryKey(RegistryHive hive, std::string_view key);
std::optional<RegistryValue> ReadRegistryValue(RegistryHive hive, std::string_view key,
                                               std::string_view name);
// Creates the key when needed.
bool WriteRegistryValue(RegistryHive hive, std::string_view key, std::string_view name,
                        const RegistryValue& value);
bool DeleteRegistryValue(RegistryHive hive, std::string_view key, std::string_view name);
// Removes a key with its values and subkeys.
bool DeleteRegistryKey(RegistryHive hive, std::string_view key);
// Names of the values of a key, in the order they were first written.
std::vector<std::string> ListRegistryValues(RegistryHive hive, std::string_view key);

// Where the POSIX back-end keeps a hive (for diagnostics and tests).
std::string RegistryStorePath(RegistryHive hive);

}  // namespace platform

#endif  // VELLUM_PLATFORM_REGISTRY_H_
