// SPDX-License-Identifier: MIT
// The lexical rules of XmlTextDocument, shared by its parser, its readers and
// its writer: which bytes make names, how one piece of markup starting at a
// "<" ends, entity decoding and escaping. Bytes are never converted; every
// routine is linear in the bytes it looks at, stateless and thread-safe.
#ifndef VELLUM_COMMON_XML_MARKUP_H_
#define VELLUM_COMMON_XML_MARKUP_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace common::xml {

// Space, tab, LF and CR.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsSpaceOnly(std::string_view text);

namespace detail {

// Byte classes, looked up once per byte on the parser's hot paths.
enum : unsigned char {
  kNameStart = 1,  // may start a tag name
  kNameChar = 2,   // may continue a tag name
  kTagStop = 4,    // ends the scan for the ">" of a start tag: ">" and quotes
};

constexpr std::array<unsigned char, 256> MakeClasses() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || c == ':' || c == '_' || c >= 0x80) classes[c] |= kNameStart;
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    bool stop = c == '<' || c == '>' || c == '=' || c == '\\' || c == '/' || c == '?' || c == '!';
    if (!space && !stop) classes[c] |= kNameChar;
    if (c == '>' || c == '"' || c == '\'') classes[c] |= kTagStop;
  }
  return classes;
}

inline constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

inline unsigned char ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

}  // namespace detail

// A tag name starts with a letter, ":", "_" or any byte from 0x80 up, and
// runs up to white space or one of "<>=\/?!".
inline bool IsNameStart(char c) { return detail::ClassOf(c) & detail::kNameStart; }
inline bool IsNameChar(char c) { return detail::ClassOf(c) & detail::kNameChar; }

// The length of the name that starts at `pos` (0 when none does).
inline size_t NameLength(std::string_view text, size_t pos) {
  if (pos >= text.size() || !IsNameStart(text[pos])) return 0;
  size_t end = pos + 1;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  return end - pos;
}

// A name the writers accept for elements and attributes: an XML name made
// of ASCII letters, digits, ".", "-", "_", ":" and bytes from 0x80 up, not
// starting with a digit, "." or "-". Every such name reads back unchanged.
bool IsXmlName(std::string_view name);

enum class MarkupKind {
  kStartTag,               // "<name ...>"
  kEmptyElementTag,        // "<name .../>"
  kEndTag,                 // "</name ...>"
  kCData,                  // "<![CDATA[" ... "]]>"
  kComment,                // "<!--" ... "-->"
  kProcessingInstruction,  // "<?" ... "?>", the XML declaration included
  kDoctype,                // "<!DOCTYPE" ... ">" with an internal subset in "[" "]"
  kOtherMarkup,            // any other "<!" + letter ... ">"
  kIncorrect,              // a "<" that starts no markup: it stays text
  kUnterminated,           // cut off by the end of the text
};

struct Markup {
  MarkupKind kind;
  // One past the construct's last byte; for kIncorrect the byte after the
  // "<", for kUnterminated the end of the text.
  size_t end;
  // Tags: where the name starts and ends (empty name for "</>").
  size_t name_begin = 0;
  size_t name_end = 0;
  // kIncorrect: what was wrong ("tag name character", "! tag", "comment tag",
  // "tag"); kUnterminated: what was cut off ("Element tag", "Comment", ...).
  const char* problem = nullptr;
};

// Scans the one piece of markup that starts at `pos`. Inside a start tag a
// ">" between double or single quotes does not end the tag.
// REQUIRES: pos < text.size() and text[pos] == '<'.
Markup ScanMarkup(std::string_view text, size_t pos);

// The two cases of ScanMarkup that the parser meets most, inline.
// REQUIRES: text[pos] == '<' and IsNameStart(text[pos + 1]).
inline Markup ScanStartTag(std::string_view text, size_t pos) {
  const size_t n = text.size();
  const size_t name_end = pos + 1 + NameLength(text, pos + 1);
  size_t p = name_end;
  for (;;) {
    while (p < n && !(detail::ClassOf(text[p]) & detail::kTagStop)) ++p;
    if (p >= n) return Markup{MarkupKind::kUnterminated, n, 0, 0, "Element tag"};
    if (text[p] == '>') break;
    size_t close = text.find(text[p], p + 1);
    if (close == std::string_view::npos) {
      return Markup{MarkupKind::kUnterminated, n, 0, 0, "Element tag"};
    }
    p = close + 1;
  }
  bool empty = p > name_end && text[p - 1] == '/';
  return Markup{empty ? MarkupKind::kEmptyElementTag : MarkupKind::kStartTag, p + 1, pos + 1,
                name_end};
}

// REQUIRES: text[pos] == '<' and text[pos + 1] == '/'.
inline Markup ScanEndTag(std::string_view text, size_t pos) {
  const size_t name_begin = pos + 2;
  size_t name_end = name_begin;
  while (name_end < text.size() && IsNameChar(text[name_end])) ++name_end;
  size_t close = name_end < text.size() && text[name_end] == '>' ? name_end
                                                                  : text.find('>', name_end);
  if (close == std::string_view::npos) {
    return Markup{MarkupKind::kUnterminated, text.size(), 0, 0, "Element end tag"};
  }
  return Markup{MarkupKind::kEndTag, close + 1, name_begin, name_end};
}

// Appends `text` to `out` with "&lt;", "&amp;", "&gt;", "&apos;", "&quot;"
// and numeric references ("&#" decimal or "&#x" hexadecimal digits, at most
// 7, then ";") replaced; a reference becomes the UTF-8 form of its code
// point. References to 0, to a surrogate or above U+10FFFF, unknown names and
// an "&" with no ";" within reach stay as written.
void AppendDecoded(std::string_view text, std::string* out);

// Escapes "<", "&" and ">" (element data).
void AppendEscapedData(std::string_view text, std::string* out);
// Escapes "<", "&", ">", "'" and the double quote (attribute values).
void AppendEscapedAttribute(std::string_view text, std::string* out);

}  // namespace common::xml

#endif  // VELLUM_COMMON_XML_MARKUP_H_
