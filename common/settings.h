// SPDX-License-Identifier: MIT
// Configured values: the store addresses from the profile file, the machine
// values under HKEY_LOCAL_MACHINE\SOFTWARE\VellumService, and the per-user
// profile values of a program. Nothing is cached. Thread-safe.
#ifndef VELLUM_COMMON_SETTINGS_H_
#define VELLUM_COMMON_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

inline constexpr char kMachineKey[] = "SOFTWARE\\VellumService";

// Built-in store addresses: the suite's own test store on loopback until a
// deployment sets strServerUrl / strLoginUrl in Data/Profile.ini.
inline constexpr char kDefaultServerUrl[] = "http://127.0.0.1:8700";
inline constexpr char kDefaultLoginUrl[] = "http://127.0.0.1:8700/login";

// Section "Common" of the profile file, at most 127 bytes, else the default.
std::string StoreWebAddress();    // strServerUrl
std::string StoreLoginAddress();  // strLoginUrl

// A machine value as text ("" when the key or value is missing). A REG_DWORD
// is given in decimal.
std::string ReadMachineValue(std::string_view name);
// Stores a REG_SZ, creating the key when needed.
bool WriteMachineValue(std::string_view name, std::string_view text);
bool WriteMachineDword(std::string_view name, uint32_t value);
// AutoChange: 1 when the key or value is missing.
uint32_t ReadAutoChange();

// The 18-character key of the account-file scramble: the machine value
// "ScrambleKey" when it holds exactly 18 bytes, else kDefaultScrambleKey.
std::string ScrambleKey();

// A program's per-user profile: HKEY_CURRENT_USER\Software\<company>\<program>\<section>.
class UserProfile {
 public:
  UserProfile(std::string company, std::string program)
      : company_(std::move(company)), program_(std::move(program)) {}

  // The stored integer, or `fallback` when it is missing or not a number.
  int GetInt(std::string_view section, std::string_view entry, int fallback) const;
  bool WriteInt(std::string_view section, std::string_view entry, int value) const;
  std::string GetString(std::string_view section, std::string_view entry,
                        std::string_view fallback) const;
  bool WriteString(std::string_view section, std::string_view entry,
                   std::string_view value) const;

 private:
  std::string Key(std::string_view section) const;
  std::string company_;
  std::string program_;
};

// The shelf's profile: "Vellum Shelf Application" \ "VelShelf".
UserProfile ShelfProfile();

}  // namespace common

#endif  // VELLUM_COMMON_SETTINGS_H_
