// SPDX-License-Identifier: MIT
#include "common/settings.h"


#include "common/app_paths.h"
#include "common/codecs.h"
#include "platform/file_system.h"
#include "platform/profile_file.h"
#include "platform/registry.h"

namespace common {
namespace {

using platform::RegistryHive;
using platform::RegistryValue;

// Byte capacity handed to ReadProfileString; the header documents values of at most 127 bytes, one
// less than this capacity.
constexpr size_t kStoreAddressBuffer = 128;

// Reads `entry` from section "Common" only when the profile path is an existing regular file. An
// empty result stands for a missing file, a missing entry or an empty value, and all three give
// `fallback`, so a configured address can never be empty.
std::string StoreAddress(std::string_view entry, std::string_view fallback) {
  std::string file = ProfileFile();
  std::string value;
  if (platform::GetPathKind(file) == platform::PathKind::kFile)
    value = platform::ReadProfileString(file, "Common", entry, "", kStoreAddressBuffer);
  return value.empty() ? std::string(fallback) : value;
}

// The text of a REG_SZ without its terminating zeros.
std::string StringData(const RegistryValue& value) {
  std::string text = value.data;
  // Registry string data may end in one or more zeros; cutting at the first zero also drops
  // anything after an embedded zero, so "abc\0\0" and "abc\0x" both give "abc".
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace

std::string StoreWebAddress() { return StoreAddress("strServerUrl", kDefaultServerUrl); }

std::string StoreLoginAddress() { return StoreAddress("strLoginUrl", kDefaultLoginUrl); }

std::string ReadMachineValue(std::string_view name) {
  // A missing key or value gives "", which callers cannot tell apart from a stored empty string.
  auto value = platform::ReadRegistryValue(RegistryHive::kLocalMachine, kMachineKey, name);
  if (!value) return std::string();
  // A DWORD is returned as decimal text, so 5 becomes "5"; any other type goes through StringData
  // as text.
  if (auto dword = value->AsDword()) return std::to_string(*dword);
  return StringData(*value);
}

bool WriteMachineValue(std::string_view name, std::string_view text) {
  // The result is only the platform call's success; nothing is read back.
  return platform::WriteRegistryValue(RegistryHive::kLocalMachine, kMachineKey, name,
                                      RegistryValue::String(text));
}

bool WriteMachineDword(std::string_view name, uint32_t value) {
  return platform::WriteRegistryValue(RegistryHive::kLocalMachine, kMachineKey, name,
                                      RegistryValue::Dword(value));
}

uint32_t ReadAutoChange() {
  auto value = platform::ReadRegistryValue(RegistryHive::kLocalMachine, kMachineKey, "AutoChange");
  // A missing value and a value that is not a DWORD both yield 1.
  if (!value) return 1;
  return value->AsDword().value_or(1);
}

std::string ScrambleKey() {
  std::string key = ReadMachineValue("ScrambleKey");
  // Only the length is checked. A stored key of exactly the default's length is used as it is; any
  // other length, including "" from a missing value, falls back to the built-in key.
  if (key.size() == kDefaultScrambleKey.size()) return key;
  return std::string(kDefaultScrambleKey);
}

std::string UserProfile::Key(std::string_view section) const {
  // Section "Options" gives Software\<company_>\<program_>\Options under the current-user hive;
  // backslashes inside the parts are not escaped, so they add key levels.
  return "Software\\" + company_ + "\\" + program_ + "\\" + std::string(section);
}

int UserProfile::GetInt(std::string_view section, std::string_view entry, int fallback) const {
  auto value = platform::ReadRegistryValue(RegistryHive::kCurrentUser, Key(section), entry);
  if (!value) return fallback;
  // The DWORD is cast to int, so stored values above INT_MAX come back negative; any non-DWORD
  // type gives `fallback`.
  if (auto dword = value->AsDword()) return static_cast<int>(*dword);
  return fallback;
}

bool UserProfile::WriteInt(std::string_view section, std::string_view entry, int value) const {
  // A negative int is stored as its unsigned bit pattern, so -1 becomes 0xFFFFFFFF, which GetInt
  // casts back to -1.
  return platform::WriteRegistryValue(RegistryHive::kCurrentUser, Key(section), entry,
                                      RegistryValue::Dword(static_cast<uint32_t>(value)));
}

std::string UserProfile::GetString(std::string_view section, std::string_view entry,
                                   std::string_view fallback) const {
  auto value = platform::ReadRegistryValue(RegistryHive::kCurrentUser, Key(section), entry);
  // Only a string type is accepted: a DWORD under the same entry gives `fallback` rather than its
  // decimal text, unlike ReadMachineValue.
  if (!value || value->type != platform::RegistryType::kString) return std::string(fallback);
  return StringData(*value);
}

bool UserProfile::WriteString(std::string_view section, std::string_view entry,
                              std::string_view value) const {
  return platform::WriteRegistryValue(RegistryHive::kCurrentUser, Key(section), entry,
                                      RegistryValue::String(value));
}

UserProfile ShelfProfile() { return UserProfile("Vellum Shelf Application", "VelShelf"); }

}  // namespace common
