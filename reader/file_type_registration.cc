// SPDX-License-Identifier: MIT
#include "reader/file_type_registration.h"

#include <string_view>

#include "platform/registry.h"

namespace reader {
namespace {

using platform::RegistryValue;

// One registry value to write. `kind` picks the data, and only `kText` rows use `text`.
struct Row {
  std::string_view key;  // below the classes key
  std::string_view name;  // "" for the key's default value
  enum { kText, kIcon, kCommand, kEditFlags } kind;
  std::string_view text = {};
};

// The rows are written in this order, each parent key before its children. A failed write
// therefore leaves every later row, including the rest of its class, unwritten.
constexpr Row kRows[] = {
    {"Vellum.Document", "", Row::kText, "Vellum Document"},
    {"Vellum.Document\\DefaultIcon", "", Row::kIcon},
    {"Vellum.Document\\shell", "", Row::kText},
    {"Vellum.Document\\shell\\open", "", Row::kText},
    {"Vellum.Document\\shell\\open\\command", "", Row::kCommand},
    {".vellum", "", Row::kText, "Vellum.Document"},
    {".vellum\\DefaultIcon", "", Row::kIcon},
    {".vellum\\shell", "", Row::kText},
    {".vellum\\shell\\open", "", Row::kText},
    {".vellum\\shell\\open\\command", "", Row::kCommand},
    {".vellum", "Content Type", Row::kText, "application/x-vellum"},
    {"velonline", "", Row::kText, "URL: Vellums Online Protocol"},
    {"velonline", "EditFlags", Row::kEditFlags},
    {"velonline", "URL Protocol", Row::kText},
    {"velonline\\DefaultIcon", "", Row::kIcon},
    {"velonline\\shell", "", Row::kText},
    {"velonline\\shell\\open", "", Row::kText},
    {"velonline\\shell\\open\\command", "", Row::kCommand},
};

}  // namespace

// The command quotes the path so that spaces in it survive. For example, "/opt/vel/VelReader"
// gives "\"/opt/vel/VelReader\" %1" as the command and "/opt/vel/VelReader,0" as the icon.
bool RegisterReaderFileTypes(const std::string& program_path) {
  const std::string command = "\"" + program_path + "\" %1";
  const std::string icon = program_path + ",0";
  for (const Row& row : kRows) {
    RegistryValue value;
    switch (row.kind) {
      case Row::kText: value = RegistryValue::String(row.text); break;
      case Row::kIcon: value = RegistryValue::String(icon); break;
      case Row::kCommand: value = RegistryValue::String(command); break;
      // A four-byte binary value, written as given and not as a string.
      case Row::kEditFlags: value = RegistryValue::Binary(std::string_view("\x02\0\0\0", 4)); break;
    }
    // For example, ".vellum\\shell" becomes "SOFTWARE\\Classes\\.vellum\\shell" in the machine
    // hive.
    std::string key = std::string(kClassesKey) + "\\" + std::string(row.key);
    if (!platform::WriteRegistryValue(platform::RegistryHive::kLocalMachine, key, row.name, value))
      return false;
  }
  return true;
}

}  // namespace reader
