// SPDX-License-Identifier: MIT
// The update list the update server returns at "/VellumUpdate/UpdateList.aspx":
//
//   <root>
//     <Serial>7</Serial>                          list number, grows with each list
//     <Expires>2027-01-31T00:00:00Z</Expires>     UTC; the list is void afterwards
//     <Catalogue>                                 one per program file, children in any order
//       <FileName>Data\Shelf.html</FileName>      relative to the program directory
//       <URL>http://host/files/Shelf.html</URL>
//       <Version>10.0.0.2</Version>               file types 1 and 2
//       <LastUpdate>2026-12-01 10:00:00</LastUpdate>  file type 3
//       <CheckSum>3735928559</CheckSum>           CRC-32, unsigned or signed decimal
//       <RunType>0</RunType>                      kept, not used
//       <FileType>1</FileType>                    1, 2 versioned; 3 dated
//       <Sha256>64 hex digits</Sha256>
//       <Length>123456</Length>                   bytes
//     </Catalogue>
//   </root>
//
// A detached Ed25519 signature of the list's bytes sits at the list's address
// followed by ".sig". Serial, Expires, Sha256 and Length came after the first
// lists; readers that do not know them skip them. Thread-safe.
#ifndef VELLUM_UPDATER_UPDATE_LIST_H_
#define VELLUM_UPDATER_UPDATE_LIST_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// One listed file. The texts are the list's UTF-8.
struct UpdateEntry {
  std::string name;         // FileName, with "\\" separators as listed
  std::string url;          // URL
  std::string version;      // Version
  std::string last_update;  // LastUpdate
  uint32_t checksum = 0;    // CheckSum modulo 2^32
  int run_type = 0;         // RunType
  int file_type = 0;        // FileType
  std::string sha256;       // Sha256, lower-case hex; empty when absent or malformed
  std::optional<uint64_t> length;  // Length
  bool downloaded = false;  // a current, verified copy is staged
};

struct UpdateList {
  std::optional<uint64_t> serial;
  std::optional<std::time_t> expires;
  // Every Catalogue with a FileName, in list order.
  std::vector<UpdateEntry> catalogues;
};

// std::nullopt when `utf8` does not load as XML or has no top-level "root".
std::optional<UpdateList> ParseUpdateList(std::string_view utf8);

// "YYYY-MM-DDTHH:MM:SSZ" as seconds since the epoch; std::nullopt otherwise.
std::optional<std::time_t> ParseUtcTime(std::string_view text);

// A LastUpdate text as seconds since the epoch, the text taken as UTC: a date
// "YYYY-MM-DD", "YYYY/MM/DD" or "MM/DD/YYYY", optionally followed by a blank
// or "T" and "HH:MM" or "HH:MM:SS" (and a "Z"). std::nullopt otherwise.
std::optional<std::time_t> ParseLastUpdate(std::string_view text);

// Why a signed list must not be used, or empty when it may: a list without a
// serial or an expiry, an older serial than `accepted_serial` (the newest
// accepted before), or one whose expiry has passed at `now`.
std::string ListRefusal(const UpdateList& list, std::optional<uint64_t> accepted_serial,
                        std::time_t now);

}  // namespace updater

#endif  // VELLUM_UPDATER_UPDATE_LIST_H_
