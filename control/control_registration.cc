// SPDX-License-Identifier: MIT
#include "control/control_registration.h"

#include <vector>

#include "control/classes_root.h"

namespace control {
namespace {

using platform::RegistryValue;

// Builds the control's registration as a flat table of key, value-name and value entries under the
// classes root, and writes or removes it. RegisterControl writes every table entry, then makes
// sure each component category has a description and marks the class as implementing it.
// UnregisterControl deletes the implemented-category keys first, then the top-level keys that the
// table and the interface loop write under. The constants here supply the display names and status
// text the table stores.
constexpr char kTypeName[] = "VellumControl Control";
constexpr char kPropertyPageName[] = "VellumControl Property Page";
constexpr char kTypeLibraryHelp[] = "VellumControl ActiveX 控件模块";
// Activate when visible, set client site first, inside-out, can't link
// inside, recompose on resize.
constexpr char kMiscStatus[] = "131473";   // 0x20191
constexpr char kCategoryLocale[] = "409";  // 1033

// `key` is relative to the classes root; an empty `name` means the key's default value.
struct Entry {
  std::string key;
  std::string name;
  RegistryValue value;
};

std::string ClassKey() { return std::string("CLSID\\") + kControlClassId; }

// `module_path` is stored three times: as the in-process server of the control class and of the
// property page class, and as the win32 file of type library 1.0.
std::vector<Entry> IdentityEntries(const std::string& module_path) {
  const std::string cls = ClassKey();
  const std::string page = std::string("CLSID\\") + kPropertyPageClassId;
  const std::string lib = std::string("TypeLib\\") + kTypeLibraryId + "\\1.0";
  auto text = [](std::string_view value) { return RegistryValue::String(value); };
  std::vector<Entry> entries = {
      {cls, "", text(kTypeName)},
      {cls + "\\ProgID", "", text(kControlProgId)},
      {cls + "\\InprocServer32", "", text(module_path)},
      {cls + "\\InprocServer32", "ThreadingModel", text("Apartment")},
      {cls + "\\Insertable", "", text("")},
      {cls + "\\Control", "", text("")},
      {cls + "\\MiscStatus", "", text("0")},
      {cls + "\\MiscStatus\\1", "", text(kMiscStatus)},
      {cls + "\\TypeLib", "", text(kTypeLibraryId)},
      {cls + "\\Version", "", text("1.0")},
      {kControlProgId, "", text(kTypeName)},
      {std::string(kControlProgId) + "\\CLSID", "", text(kControlClassId)},
      {std::string(kControlProgId) + "\\Insertable", "", text("")},
      {page, "", text(kPropertyPageName)},
      {page + "\\InprocServer32", "", text(module_path)},
      {page + "\\InprocServer32", "ThreadingModel", text("Apartment")},
      {lib, "", text(kTypeLibraryHelp)},
      {lib + "\\0\\win32", "", text(module_path)},
      {lib + "\\FLAGS", "", text("0")},
  };
  // Both interfaces get the same four values and differ only in key and display name; the Version
  // value sits beside the default of the TypeLib subkey.
  for (const auto& [id, name] : {std::pair{kDispatchInterfaceId, "_DVellumControl"},
                                 std::pair{kEventInterfaceId, "_DVellumControlEvents"}}) {
    const std::string key = std::string("Interface\\") + id;
    entries.push_back({key, "", text(name)});
    entries.push_back(
        {key + "\\ProxyStubClsid32", "", text("{00020420-0000-0000-C000-000000000046}")});
    entries.push_back({key + "\\TypeLib", "", text(kTypeLibraryId)});
    entries.push_back({key + "\\TypeLib", "Version", text("1.0")});
  }
  return entries;
}

const std::pair<const char*, const char*> kCategories[] = {
    {kSafeForScriptingCategory, "Controls that are safely scriptable"},
    {kSafeForInitializingCategory, "Controls safely initializable from persistent data"},
};

}  // namespace

bool RegisterControl(const std::string& module_path) {
  for (const Entry& entry : IdentityEntries(module_path))
    if (!WriteClassesValue(entry.key, entry.name, entry.value)) return false;
  // The description is written only when no value named by the locale exists yet, so a description
  // already there is kept as it is.
  for (const auto& [id, description] : kCategories) {
    const std::string category = std::string("Component Categories\\") + id;
    if (!ReadClassesValue(category, kCategoryLocale) &&
        !WriteClassesValue(category, kCategoryLocale, RegistryValue::String(description)))
      return false;
    // An empty key records the membership; it needs no value.
    if (!CreateClassesKey(ClassKey() + "\\Implemented Categories\\" + id)) return false;
  }
  return true;
}

bool UnregisterControl() {
  bool ok = true;
  for (const auto& [id, description] : kCategories) {
    const std::string key = ClassKey() + "\\Implemented Categories\\" + id;
    // DeleteClassesKey comes before `&& ok`, so it still runs after an earlier failure, and `ok`
    // remembers that failure.
    if (ClassesKeyExists(key)) ok = DeleteClassesKey(key) && ok;
  }
  for (const std::string& key :
       {ClassKey(), std::string(kControlProgId), std::string("CLSID\\") + kPropertyPageClassId,
        std::string("TypeLib\\") + kTypeLibraryId,
        std::string("Interface\\") + kDispatchInterfaceId,
        std::string("Interface\\") + kEventInterfaceId}) {
    if (ClassesKeyExists(key)) ok = DeleteClassesKey(key) && ok;
  }
  return ok;
}

}  // namespace control
