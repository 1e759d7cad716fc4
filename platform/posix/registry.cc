// SPDX-License-Identifier: MIT
// Each hive is one text file, rewritten whole on every change:
//
//   ; vellum registry 1
//   [SOFTWARE\VellumService]
//   BookFolder=sz:/srv/books
//   ServerPort=dword:000004d2
//   Blob=hex:00ff10
//
// Key names, value names and string data escape "%", "=", "[", "]" and control
// bytes as %XX, so any byte string round-trips. A key line is written for every
// key that exists, even without values.
#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/file_system.h"
#include "platform/roots.h"

namespace platform {
namespace {

// Parse skips ';' lines, so the header is written but never checked on read.
constexpr char kHeader[] = "; vellum registry 1\n";

struct Value {
  std::string name;
  RegistryValue value;
};

// The name is the whole normalized backslash path. Parents have no entry unless their own key line
// was written.
struct Key {
  std::string name;
  std::vector<Value> values;
};

using Hive = std::vector<Key>;

// Case folding by std::tolower, used for key names and value names alike.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// "\\A\\\\B\\" -> "A\\B"
std::string NormalizeKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    // Drops leading and repeated backslashes. A key made only of backslashes becomes empty, which
    // IsSameOrBelow treats as covering every key.
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string Escape(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Bytes from 0x80 up pass through unchanged. '=' becomes "%3D", so names never contain the
    // separator that Parse splits on.
    if (c < 0x20 || c == 0x7f || c == '%' || c == '=' || c == '[' || c == ']') {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A '%' needs two characters after it, so "%4" at the end fails. Lower-case hex digits are
    // accepted as well.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string HexBytes(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::optional<std::string> ParseHexBytes(std::string_view hex) {
  // Odd lengths are rejected, and an empty payload yields empty data.
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::string Serialize(const Hive& hive) {
  std::string out = kHeader;
  for (const Key& key : hive) {
    out += '[';
    out += Escape(key.name);
    out += "]\n";
    for (const Value& v : key.values) {
      out += Escape(v.name) + "=";
      switch (v.value.type) {
        case RegistryType::kString: out += "sz:" + Escape(v.value.data); break;
        case RegistryType::kDword: {
          char buf[16];
          // Written most significant digit first, so 1234 is stored as dword:000004d2. A kDword
          // whose data is not four bytes is written as zero.
          snprintf(buf, sizeof buf, "dword:%08x", v.value.AsDword().value_or(0));
          out += buf;
          break;
        }
        case RegistryType::kBinary: out += "hex:" + HexBytes(v.value.data); break;
      }
      out += "\n";
    }
  }
  return out;
}

// Lines that do not parse are skipped, so a damaged line loses only itself.
Hive Parse(std::string_view text) {
  Hive hive;
  Key* current = nullptr;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      auto name = Unescape(line.substr(1, line.size() - 2));
      // current is reset before the name is checked, so values under an unreadable header are
      // dropped instead of joining the previous key.
      current = nullptr;
      if (!name) continue;
      // A repeated header adds a second entry, and FindKey only ever finds the first.
      hive.push_back(Key{NormalizeKey(*name), {}});
      current = &hive.back();
      continue;
    }
    size_t eq = line.find('=');
    // The type is the text between '=' and the first ':' after it, so string data may itself
    // contain colons. With no '=', searching from npos also gives npos.
    size_t colon = line.find(':', eq);
    if (!current || eq == std::string_view::npos || colon == std::string_view::npos) continue;
    auto name = Unescape(line.substr(0, eq));
    std::string_view type = line.substr(eq + 1, colon - eq - 1);
    std::string_view payload = line.substr(colon + 1);
    std::optional<RegistryValue> value;
    if (type == "sz") {
      if (auto data = Unescape(payload)) value = RegistryValue::String(*data);
    } else if (type == "dword") {
      auto bytes = ParseHexBytes(payload);
      if (bytes && bytes->size() == 4) {
        uint32_t v = 0;
        // Builds the number from the bytes in text order: 00 00 04 d2 gives 0x4d2.
        for (unsigned char c : *bytes) v = (v << 8) | c;
        value = RegistryValue::Dword(v);
      }
    } else if (type == "hex") {
      if (auto data = ParseHexBytes(payload)) value = RegistryValue::Binary(*data);
    }
    // Value names are unescaped but not normalized, and a line with a bad name or payload is
    // dropped.
    if (name && value) current->values.push_back(Value{*name, *value});
  }
  return hive;
}

Hive Load(RegistryHive hive) {
  auto text = ReadWholeFile(RegistryStorePath(hive), 64u << 20);
  // When ReadWholeFile yields nothing, the hive starts empty.
  return text ? Parse(*text) : Hive{};
}

Key* FindKey(Hive& hive, std::string_view key) {
  for (Key& k : hive)
    if (SameName(k.name, key)) return &k;
  return nullptr;
}

bool IsSameOrBelow(std::string_view candidate, std::string_view key) {
  // For the key "A\\B", both "a\\b" and "A\\B\\C" qualify but "A\\BC" does not.
  if (key.empty()) return true;
  if (candidate.size() < key.size() || !SameName(candidate.substr(0, key.size()), key))
    return false;
  return candidate.size() == key.size() || candidate[key.size()] == '\\';
}

// Runs `change` on the hive under the hive's lock and stores the result when
// `change` reports a modification.
template <typename Change>
bool Modify(RegistryHive which, Change change) {
  std::string path = RegistryStorePath(which);
  size_t slash = path.rfind('/');
  MakeFolder(path.substr(0, slash), which == RegistryHive::kCurrentUser);
  // The lock file turns load, change and write into one step for callers that take the same lock.
  FileLock lock(path + ".lock");
  if (!lock.held()) return false;
  Hive hive = Load(which);
  bool changed = false;
  // A change that returns false stops without writing, and the caller sees false.
  if (!change(hive, changed)) return false;
  // An unchanged hive is not rewritten and still counts as success.
  return !changed || WriteFileAtomically(path, Serialize(hive),
                                         which == RegistryHive::kCurrentUser);
}

Key& EnsureKey(Hive& hive, const std::string& key, bool& changed) {
  // Parents exist implicitly through their children's names.
  if (Key* k = FindKey(hive, key)) return *k;
  // New keys go at the end of the hive, and so at the end of the file.
  hive.push_back(Key{key, {}});
  changed = true;
  return hive.back();
}

}  // namespace

RegistryValue RegistryValue::String(std::string_view text) {
  return RegistryValue{RegistryType::kString, std::string(text)};
}

RegistryValue RegistryValue::Dword(uint32_t value) {
  std::string data(4, '\0');
  // Stored little-endian, so 1234 becomes the bytes d2 04 00 00.
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return RegistryValue{RegistryType::kDword, data};
}

RegistryValue RegistryValue::Binary(std::string_view bytes) {
  return RegistryValue{RegistryType::kBinary, std::string(bytes)};
}

std::optional<uint32_t> RegistryValue::AsDword() const {
  if (type != RegistryType::kDword || data.size() != 4) return std::nullopt;
  uint32_t v = 0;
  // Reads the bytes from last to first, which undoes Dword.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[i]);
  return v;
}

std::string RegistryStorePath(RegistryHive hive) {
  if (hive == RegistryHive::kLocalMachine) return InstallDirectory() + "Data/Registry.machine";
  return UserConfigDirectory() + "/Registry.user";
}

bool RegistryKeyExists(RegistryHive hive, std::string_view key) {
  std::string name = NormalizeKey(key);
  for (const Key& k : Load(hive))
    if (IsSameOrBelow(k.name, name)) return true;
  return false;
}

bool CreateRegistryKey(RegistryHive hive, std::string_view key) {
  std::string name = NormalizeKey(key);
  // Succeeds without rewriting the file when the key already exists.
  return Modify(hive, [&](Hive& h, bool& changed) {
    EnsureKey(h, name, changed);
    return true;
  });
}

std::optional<RegistryValue> ReadRegistryValue(RegistryHive hive, std::string_view key,
                                               std::string_view name) {
  Hive h = Load(hive);
  Key* k = FindKey(h, NormalizeKey(key));
  if (!k) return std::nullopt;
  for (const Value& v : k->values)
    if (SameName(v.name, name)) return v.value;
  return std::nullopt;
}

bool WriteRegistryValue(RegistryHive hive, std::string_view key, std::string_view name,
                        const RegistryValue& value) {
  std::string key_name = NormalizeKey(key);
  return Modify(hive, [&](Hive& h, bool& changed) {
    Key& k = EnsureKey(h, key_name, changed);
    for (Value& v : k.values) {
      if (SameName(v.name, name)) {
        // An identical value leaves changed false, so the file is not rewritten.
        if (v.value.type != value.type || v.value.data != value.data) {
          v.value = value;
          changed = true;
        }
        return true;
      }
    }
    // A new value keeps the caller's spelling of its name.
    k.values.push_back(Value{std::string(name), value});
    changed = true;
    return true;
  });
}

bool DeleteRegistryValue(RegistryHive hive, std::string_view key, std::string_view name) {
  std::string key_name = NormalizeKey(key);
  return Modify(hive, [&](Hive& h, bool& changed) {
    Key* k = FindKey(h, key_name);
    // A missing key or a missing value makes the call return false.
    if (!k) return false;
    auto it = std::find_if(k->values.begin(), k->values.end(),
                           [&](const Value& v) { return SameName(v.name, name); });
    if (it == k->values.end()) return false;
    k->values.erase(it);
    changed = true;
    return true;
  });
}

bool DeleteRegistryKey(RegistryHive hive, std::string_view key) {
  std::string key_name = NormalizeKey(key);
  // An empty name is refused, so the root, which covers every key, cannot be deleted.
  if (key_name.empty()) return false;
  return Modify(hive, [&](Hive& h, bool& changed) {
    size_t before = h.size();
    // Removes the key and every key below it, in any letter case.
    std::erase_if(h, [&](const Key& k) { return IsSameOrBelow(k.name, key_name); });
    changed = h.size() != before;
    // Returns false when nothing matched, leaving the file as it was.
    return changed;
  });
}

std::vector<std::string> ListRegistryValues(RegistryHive hive, std::string_view key) {
  std::vector<std::string> names;
  Hive h = Load(hive);
  // Lists only this key's own values, in stored order; values of keys below it are left out.
  if (Key* k = FindKey(h, NormalizeKey(key)))
    for (const Value& v : k->values) names.push_back(v.name);
  return names;
}

}  // namespace platform
