// SPDX-License-Identifier: MIT
// The lexical rules of XmlTextDocument, shared by its parser, its readers and
// its writer: which bytes make names, how one piece of markup starting at a
// "<" ends, entity decoding and escaping. Bytes are never converted; every
// routine is linear in the bytes it looks at, stateless and thread-safe.
#ifndef VELLUM_COMMON_XML_MARKUP_H_
#define VELLUM_COMMON_XML_MARKUP_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace common::xml {

// Space, tab, LF and CR.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsSpaceOnly(std::string_view text);

// A tag name starts with a letter, ":", "_" or any byte from 0x80 up, and
// runs up to white space or one of "<>=\/?!".
bool IsNameStart(char c);
bool IsNameChar(char c);
// The length of the name that starts at `pos` (0 when none does).
size_t NameLength(std::string_view text, size_t pos);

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
