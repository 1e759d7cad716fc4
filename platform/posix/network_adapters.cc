// SPDX-License-Identifier: MIT
#include "platform/network_adapters.h"

#include <algorithm>

#include "platform/file_system.h"

namespace platform {
namespace {

constexpr char kNetFolder[] = "/sys/class/net/";
constexpr long kTypeLoopback = 772;  // ARPHRD_LOOPBACK
constexpr long kTypePpp = 512;       // ARPHRD_PPP

std::optional<long> ReadNumber(const std::string& path) {
  // sysfs files claim a size of a page whatever they hold.
  auto text = ReadWholeFile(path, 8192);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  long value = strtol(text->c_str(), &end, 10);
  if (end == text->c_str()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<NetworkAdapter> ListNetworkAdapters() {
  std::vector<NetworkAdapter> adapters;
  auto entries = ListFolder(kNetFolder);
  if (!entries) return adapters;
  std::sort(entries->begin(), entries->end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : *entries) {
    std::string base = kNetFolder + entry.name + "/";
    auto type = ReadNumber(base + "type");
    if (type == kTypeLoopback) continue;
    NetworkAdapter adapter;
    adapter.name = entry.name;
    // "carrier" cannot be read while the interface is down: not connected.
    adapter.connected = ReadNumber(base + "carrier") == 1;
    adapter.modem = type == kTypePpp;
    // "speed" is in Mbit/s; virtual and wireless links report -1 or nothing.
    auto mbits = ReadNumber(base + "speed");
    if (mbits && *mbits > 0) adapter.link_speed = int64_t{*mbits} * 10000;
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

}  // namespace platform
