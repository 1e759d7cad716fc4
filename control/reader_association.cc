// SPDX-License-Identifier: MIT
#include "control/reader_association.h"

#include <vector>

#include "control/classes_root.h"

namespace control {

bool RegisterReaderAssociation(const std::string& program_path) {
  using platform::RegistryValue;
  // The path is quoted so that a path with spaces stays one argument, and the shell puts the
  // opened file or address in place of %1.
  const std::string command = "\"" + program_path + "\" %1";
  // The ",0" picks the program's first icon.
  const std::string icon = program_path + ",0";
  struct Entry {
    const char* key;
    // An empty name writes the key's default value.
    const char* name;
    RegistryValue value;
  };
  // Order matters to callers because writing stops at the first failure. The "Vellum.Document"
  // class comes first, and ".vellum" names it as its type. The empty "URL Protocol" value marks
  // "velonline" as an address scheme.
  const std::vector<Entry> entries = {
      {"Vellum.Document", "", RegistryValue::String("Vellum Document")},
      {"Vellum.Document\\DefaultIcon", "", RegistryValue::String(icon)},
      {"Vellum.Document\\shell", "", RegistryValue::String("")},
      {"Vellum.Document\\shell\\open", "", RegistryValue::String("")},
      {"Vellum.Document\\shell\\open\\command", "", RegistryValue::String(command)},
      {".vellum", "", RegistryValue::String("Vellum.Document")},
      {".vellum\\DefaultIcon", "", RegistryValue::String(icon)},
      {".vellum\\shell", "", RegistryValue::String("")},
      {".vellum\\shell\\open", "", RegistryValue::String("")},
      {".vellum\\shell\\open\\command", "", RegistryValue::String(command)},
      {".vellum", "Content Type", RegistryValue::String("application/x-vellum")},
      {"velonline", "", RegistryValue::String("URL: Vellums Online Protocol")},
      {"velonline", "EditFlags", RegistryValue::Binary(std::string("\x02\x00\x00\x00", 4))},
      {"velonline", "URL Protocol", RegistryValue::String("")},
      {"velonline\\DefaultIcon", "", RegistryValue::String(icon)},
      {"velonline\\shell", "", RegistryValue::String("")},
      {"velonline\\shell\\open", "", RegistryValue::String("")},
      {"velonline\\shell\\open\\command", "", RegistryValue::String(command)},
  };
  // A failed write leaves the entries before it in place; nothing is undone.
  for (const Entry& entry : entries)
    if (!WriteClassesValue(entry.key, entry.name, entry.value)) return false;
  return true;
}

}  // namespace control
