// SPDX-License-Identifier: MIT
#include "common/xml_markup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace common::xml {
namespace {

// Position of `needle` at or after `from`, or npos.
inline size_t Find(std::string_view text, std::string_view needle, size_t from) {
  return from > text.size() ? std::string_view::npos : text.find(needle, from);
}

// True when the bytes from `pos` to the end of the text are a proper prefix
// of `word`: the text was cut off while spelling it.
bool CutOffWithin(std::string_view text, size_t pos, std::string_view word) {
  std::string_view rest = text.substr(pos);
  // Example: a text ending in "<![CDA" leaves rest "CDA", a proper prefix of "CDATA[", so the
  // caller reports it as unterminated.
  return rest.size() < word.size() && word.substr(0, rest.size()) == rest;
}

Markup Incorrect(size_t pos, const char* problem) {
  // end is pos + 1, so only the "<" is passed over; scanning resumes right after it and the rest
  // stays text.
  return Markup{MarkupKind::kIncorrect, pos + 1, 0, 0, problem};
}

Markup Unterminated(std::string_view text, const char* problem) {
  return Markup{MarkupKind::kUnterminated, text.size(), 0, 0, problem};
}

// Markup that ends with `terminator`, searched from `from`.
Markup Delimited(std::string_view text, size_t from, std::string_view terminator, MarkupKind kind,
                 const char* what) {
  size_t found = Find(text, terminator, from);
  if (found == std::string_view::npos) return Unterminated(text, what);
  return Markup{kind, found + terminator.size()};
}

Markup ScanDoctype(std::string_view text, size_t pos) {
  // pos + 9 is just past "<!DOCTYPE". A "[" found before any ">" opens the internal subset, so the
  // ">" of declarations inside it is skipped. In "<!DOCTYPE r [<!ENTITY x 'a'>]>" the search jumps
  // to "]", and the construct ends at the final ">".
  size_t p = text.find_first_of("[>", pos + 9);
  if (p != std::string_view::npos && text[p] == '[') {
    p = text.find(']', p + 1);
    if (p != std::string_view::npos) p = text.find('>', p + 1);
  }
  if (p == std::string_view::npos) return Unterminated(text, "Doctype");
  return Markup{MarkupKind::kDoctype, p + 1};
}

// "<!" markup: comments, CDATA sections, the doctype and other declarations.
Markup ScanBang(std::string_view text, size_t pos) {
  const size_t n = text.size();
  // The "<!" is the last two bytes of the text.
  if (pos + 2 >= n) return Unterminated(text, "tag");
  char c = text[pos + 2];
  if (c == '-') {
    if (pos + 3 >= n) return Unterminated(text, "Comment");
    if (text[pos + 3] != '-') return Incorrect(pos, "comment tag");
    return Delimited(text, pos + 4, "-->", MarkupKind::kComment, "Comment");
  }
  if (c == '[') {
    // A text cut off partway through "CDATA[" counts as unterminated; without this check the
    // compare below would call it an incorrect tag.
    if (CutOffWithin(text, pos + 3, "CDATA[")) return Unterminated(text, "CDATA Section");
    if (text.compare(pos + 3, 6, "CDATA[") != 0) return Incorrect(pos, "tag");
    return Delimited(text, pos + 9, "]]>", MarkupKind::kCData, "CDATA Section");
  }
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    if (CutOffWithin(text, pos + 2, "DOCTYPE")) return Unterminated(text, "Doctype");
    if (text.compare(pos + 2, 7, "DOCTYPE") == 0) return ScanDoctype(text, pos);
    // Any other declaration ends at the first ">", with no regard for quotes.
    size_t close = text.find('>', pos + 3);
    if (close == std::string_view::npos) return Unterminated(text, "tag");
    return Markup{MarkupKind::kOtherMarkup, close + 1};
  }
  return Incorrect(pos, "! tag");
}

// Decodes the reference whose "&" is at `amp`; returns the bytes it spans, or
// 0 when it stays as written.
size_t DecodeReference(std::string_view text, size_t amp, std::string* out) {
  // The longest reference is "&#x" + 7 digits + ";".
  constexpr size_t kReach = 10;
  // The ";" must lie within kReach bytes after the "&". For "&#x10FFFF;" the ";" is at amp + 10,
  // below the limit of amp + 11.
  size_t limit = std::min(text.size(), amp + 1 + kReach);
  size_t semi = amp + 1;
  while (semi < limit && text[semi] != ';') ++semi;
  if (semi >= limit) return 0;
  std::string_view name = text.substr(amp + 1, semi - amp - 1);
  // The span counts both the "&" and the ";", so the caller resumes right after the reference.
  const size_t span = semi - amp + 1;
  static constexpr struct {
    std::string_view name;
    char character;
  } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  for (const auto& entity : kNamed) {
    if (name == entity.name) {
      out->push_back(entity.character);
      return span;
    }
  }
  // Unknown names such as "&nbsp;" stay as written.
  if (name.size() < 2 || name[0] != '#') return 0;
  bool hex = name[1] == 'x';
  std::string_view digits = name.substr(hex ? 2 : 1);
  // At most seven digits keep code below 16^7, so the loop below cannot overflow uint32_t.
  if (digits.empty() || digits.size() > 7) return 0;
  uint32_t code = 0;
  for (char d : digits) {
    uint32_t v;
    if (d >= '0' && d <= '9') {
      v = static_cast<uint32_t>(d - '0');
    } else if (hex && d >= 'a' && d <= 'f') {
      v = static_cast<uint32_t>(d - 'a' + 10);
    } else if (hex && d >= 'A' && d <= 'F') {
      v = static_cast<uint32_t>(d - 'A' + 10);
    } else {
      return 0;
    }
    code = code * (hex ? 16 : 10) + v;
  }
  // Keep what has no valid UTF-8 form as written, like a reference to 0.
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  // Example: U+00E9 takes the two-byte branch, giving 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 &
  // 0x3F) = 0xA9.
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return span;
}

// Appends `text` with every byte for which `special` is true replaced by its
// entity.
template <typename Special>
void AppendEscaped(std::string_view text, Special special, std::string* out) {
  // Runs between special bytes are appended whole, one append per run.
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!special(c)) continue;
    out->append(text.substr(from, i - from));
    switch (c) {
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '&': out->append("&amp;"); break;
      case '\'': out->append("&apos;"); break;
      // Both predicates select only these five bytes, so the default case is the double quote.
      default: out->append("&quot;"); break;
    }
    from = i + 1;
  }
  out->append(text.substr(from));
}

}  // namespace

// An empty text counts as space only.
bool IsSpaceOnly(std::string_view text) {
  for (char c : text) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

bool IsXmlName(std::string_view name) {
  // The first byte must be a name start, which turns away digits, "." and "-" there; later bytes
  // may also be digits, "." or "-". Example: "a-1" passes, and "a b" fails on the space.
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name.substr(1)) {
    bool digit = c >= '0' && c <= '9';
    if (!IsNameStart(c) && !digit && c != '.' && c != '-') return false;
  }
  return true;
}

Markup ScanMarkup(std::string_view text, size_t pos) {
  // A "<" as the last byte is cut off.
  if (pos + 1 >= text.size()) return Unterminated(text, "tag");
  char c = text[pos + 1];
  if (IsNameStart(c)) return ScanStartTag(text, pos);
  switch (c) {
    case '/': return ScanEndTag(text, pos);
    case '?':
      return Delimited(text, pos + 2, "?>", MarkupKind::kProcessingInstruction,
                       "Processing instruction");
    case '!': return ScanBang(text, pos);
    // For example "< a" or "<1": the "<" starts nothing and stays text.
    default: return Incorrect(pos, "tag name character");
  }
}

void AppendDecoded(std::string_view text, std::string* out) {
  size_t from = 0;
  for (;;) {
    size_t amp = text.find('&', from);
    if (amp == std::string_view::npos) {
      out->append(text.substr(from));
      return;
    }
    out->append(text.substr(from, amp - from));
    size_t span = DecodeReference(text, amp, out);
    // A reference that is not decoded keeps its "&", and scanning resumes with the next byte, so
    // "a & b" and "&foo;" pass through unchanged.
    if (span == 0) {
      out->push_back('&');
      span = 1;
    }
    from = amp + span;
  }
}

// Quotes are not escaped in element data.
void AppendEscapedData(std::string_view text, std::string* out) {
  AppendEscaped(text, [](char c) { return c == '<' || c == '&' || c == '>'; }, out);
}

void AppendEscapedAttribute(std::string_view text, std::string* out) {
  AppendEscaped(
      text, [](char c) { return c == '<' || c == '&' || c == '>' || c == '\'' || c == '"'; },
      out);
}

}  // namespace common::xml
