// SPDX-License-Identifier: MIT
#include "common/codecs.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/code_page.h"

namespace common {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// EncodeBase64 puts CR LF after each full line of this many characters.
constexpr size_t kLineChars = 76;
constexpr size_t kLineBytes = kLineChars / 4 * 3;  // 57 input bytes fill one line
// Marks a byte outside the alphabet; 0xff can never be a 6-bit value.
constexpr uint8_t kSkip = 0xff;

// Two output characters for every 12-bit input value: halves the lookups.
struct PairTable {
  // Entries 2*i and 2*i+1 are the characters of i's high and low six bits; i = 0x041 (000001
  // 000001) gives "BB".
  std::array<char, 2 * 4096> chars{};
  constexpr PairTable() {
    for (int i = 0; i < 4096; ++i) {
      chars[2 * i] = kAlphabet[i >> 6];
      chars[2 * i + 1] = kAlphabet[i & 63];
    }
  }
};
constexpr PairTable kPairs;

struct DecodeTable {
  std::array<uint8_t, 256> value{};
  constexpr DecodeTable() {
    // Every byte starts as kSkip and only the 64 alphabet bytes get a value, so "=" and line
    // breaks decode as skips.
    for (auto& v : value) v = kSkip;
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
};
constexpr DecodeTable kDecode;

// The fast decoding path: one table per position in a group, holding the
// value already shifted into place, and kBad for anything outside the
// alphabet, so a single OR builds the group and a single test catches a
// character to skip.
constexpr uint32_t kBad = 0x01000000;
struct ShiftedTables {
  std::array<std::array<uint32_t, 256>, 4> t{};
  constexpr ShiftedTables() {
    for (int k = 0; k < 4; ++k) {
      for (int c = 0; c < 256; ++c) {
        uint8_t v = kDecode.value[c];
        // Position k's value lands at bits 18-6k, so four positions fill bits 23..0; kBad is bit
        // 24, above any group, so it survives the OR exactly when some character is outside the
        // alphabet.
        t[k][c] = v == kSkip ? kBad : uint32_t{v} << (18 - 6 * k);
      }
    }
  }
};
constexpr ShiftedTables kShifted;

// Encodes whole 3-byte groups of `in` (n a multiple of 3) to `out`.
char* EncodeGroups(const uint8_t* in, size_t n, char* out) {
  for (size_t i = 0; i < n; i += 3) {
    // The 24-bit value splits into two 12-bit pair indexes; "foo" = 0x666F6F gives 0x666 and
    // 0xF6F, that is "Zm" and "9v".
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    memcpy(out, &kPairs.chars[2 * (v >> 12)], 2);
    memcpy(out + 2, &kPairs.chars[2 * (v & 0xfff)], 2);
    out += 4;
  }
  return out;
}

std::string_view UpToZero(std::string_view text) {
  size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::string XorWithKey(std::string_view bytes, std::string_view key) {
  std::string out(bytes);
  // The key repeats every key.size() bytes; key.size() must not be zero.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Searching resumes after each match, so replacement text is never rescanned: ("aaa", "aa", "a")
  // gives "aa".
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

// Decodes `text` into `out` (when not null, at most `capacity` bytes); returns
// the full decoded length.
size_t Decode(std::string_view text, char* out, size_t capacity) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t written = 0;
  // Counts every byte but stores only those that fit, so the returned length is the full decoded
  // size even with a short or null buffer.
  auto put = [&](uint8_t byte) {
    if (out && written < capacity) out[written] = static_cast<char>(byte);
    ++written;
  };
  uint32_t acc = 0;
  int have = 0;
  size_t i = 0;
  while (i < n) {
    // Fast path: whole groups of four alphabet characters while no group is
    // open and the output has room.
    if (have == 0 && out) {
      // Needs four characters left and room for three bytes; otherwise the per-character loop
      // below handles the rest.
      while (i + 4 <= n && written + 3 <= capacity) {
        uint32_t v = kShifted.t[0][s[i]] | kShifted.t[1][s[i + 1]] |
                     kShifted.t[2][s[i + 2]] | kShifted.t[3][s[i + 3]];
        // i has not moved, so a group holding a skipped character is redone one character at a
        // time from the same place.
        if (v & kBad) break;
        out[written] = static_cast<char>(v >> 16);
        out[written + 1] = static_cast<char>(v >> 8);
        out[written + 2] = static_cast<char>(v);
        written += 3;
        i += 4;
      }
      // Prevents reading s[n] below once the input is used up.
      if (i >= n) break;
    }
    // Each alphabet character adds six bits to acc, and four make three bytes; skipped characters
    // change nothing, so noise may sit inside a group.
    uint8_t v = kDecode.value[s[i++]];
    if (v == kSkip) continue;
    acc = (acc << 6) | v;
    if (++have == 4) {
      put(static_cast<uint8_t>(acc >> 16));
      put(static_cast<uint8_t>(acc >> 8));
      put(static_cast<uint8_t>(acc));
      acc = 0;
      have = 0;
    }
  }
  // Two leftover characters hold 12 bits, the top 8 one byte; three hold 18, the top 16 two bytes;
  // one gives nothing. "Zg": acc = 25*64+32 = 1632, >> 4 = 102, "f".
  if (have == 2) {
    put(static_cast<uint8_t>(acc >> 4));
  } else if (have == 3) {
    put(static_cast<uint8_t>(acc >> 10));
    put(static_cast<uint8_t>(acc >> 2));
  }
  return written;
}

std::string ConvertSystemText(std::string_view text, bool to_utf8) {
  unsigned ansi = platform::SystemCodePage();
  auto converted = to_utf8 ? platform::ConvertCodePage(text, ansi, platform::kCodePageUtf8)
                           : platform::ConvertCodePage(text, platform::kCodePageUtf8, ansi);
  // A conversion that fails gives an empty optional, returned as "".
  return converted.value_or(std::string());
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  if (n == 0) return std::string();
  // Four characters per started 3-byte group, plus CR LF between full lines: 58 bytes give chars =
  // 80, breaks = 79/76 = 1, so 82 in all.
  const size_t chars = (n + 2) / 3 * 4;
  const size_t breaks = (chars - 1) / kLineChars;
  std::string out(chars + 2 * breaks, '\0');
  char* p = out.data();
  size_t i = 0;
  // Strictly greater, so a final full line of exactly 57 bytes gets no trailing CR LF.
  while (n - i > kLineBytes) {
    p = EncodeGroups(in + i, kLineBytes, p);
    *p++ = '\r';
    *p++ = '\n';
    i += kLineBytes;
  }
  size_t whole = (n - i) / 3 * 3;
  p = EncodeGroups(in + i, whole, p);
  i += whole;
  if (n - i == 1) {
    // One leftover byte gives its top six bits, then its low two bits shifted up, then "=="; "f"
    // (0x66) gives "Zg==".
    p[0] = kAlphabet[in[i] >> 2];
    p[1] = kAlphabet[(in[i] & 3) << 4];
    p[2] = p[3] = '=';
  } else if (n - i == 2) {
    p[0] = kAlphabet[in[i] >> 2];
    p[1] = kAlphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
    p[2] = kAlphabet[(in[i + 1] & 15) << 2];
    p[3] = '=';
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  // Every four input characters give at most three bytes and a leftover group at most two more, so
  // this size is never exceeded; resize trims the rest.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  out.resize(Decode(text, out.data(), out.size()));
  return out;
}

size_t DecodedBase64Size(std::string_view text) {
  size_t valid = 0;
  // Counts alphabet characters the way Decode skips the others, then applies its leftover rule: 2
  // give 1 byte, 3 give 2, 1 gives none.
  for (unsigned char c : text) valid += kDecode.value[c] != kSkip;
  size_t rest = valid % 4;
  return valid / 4 * 3 + (rest == 2 ? 1 : rest == 3 ? 2 : 0);
}

bool DecodeBase64Into(std::string_view text, char* buffer, size_t capacity,
                      size_t* decoded_size) {
  size_t size = Decode(text, buffer, capacity);
  if (decoded_size) *decoded_size = size;
  // Decode keeps counting past capacity, so a larger size means the output was cut.
  return size <= capacity;
}

std::string ScrambleText(std::string_view text, std::string_view key) {
  // The input is cut at its first zero byte, then XORed, then base64 in MIME lines, so the result
  // may contain CR LF.
  return EncodeBase64(XorWithKey(UpToZero(text), key));
}

std::string UnscrambleText(std::string_view text, std::string_view key) {
  return XorWithKey(DecodeBase64(text), key);
}

std::string UrlEncodeForm(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    // Only letters, digits, "." and "@" pass unchanged; "-", "_", "~" and "*" are escaped too.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        c == '.' || c == '@') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string UrlDecodeForm(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // A digit past the end counts as invalid; if either digit is invalid no byte is added, but
      // the two characters after "%" are still skipped, so "%zzok" gives "ok".
      int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Entities are replaced after percent-decoding, so "%26lt%3B" becomes "&lt;" and then "<";
  // "&amp;" is left as it is.
  return ReplaceAll(ReplaceAll(ReplaceAll(out, "&quot;", "\""), "&lt;", "<"), "&gt;", ">");
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '>': out += "&gt;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  // The lead byte sets the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a continuation
  // byte or 0xF8 and above gives 0.
  const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // C0 and C1 could only encode values below 0x80, and leads above F4 go past U+10FFFF; a sequence
  // running past the end is refused as well.
  if (n == 0 || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4) || n > text.size() - i) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  const unsigned char d = n > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
  // Second-byte limits: after E0 below A0 is overlong, after ED A0 and up is a surrogate, after F0
  // below 90 is overlong, after F4 90 and up is past U+10FFFF.
  if (n == 3 && ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))) return 0;
  if (n == 4 && ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))) return 0;
  return n;
}

bool IsWellFormedUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string RepairUtf8(std::string_view text) {
  std::string repaired;
  repaired.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      // Only the one bad byte is consumed, so a sequence cut short such as "\xE4\xB8" becomes two
      // replacement characters.
      repaired += "\xEF\xBF\xBD";
      ++i;
    } else {
      repaired.append(text.substr(i, n));
      i += n;
    }
  }
  return repaired;
}

std::string AnsiToUtf8(std::string_view text) { return ConvertSystemText(text, true); }

std::string Utf8ToAnsi(std::string_view text) { return ConvertSystemText(text, false); }

}  // namespace common
