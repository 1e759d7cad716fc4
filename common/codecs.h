// SPDX-License-Identifier: MIT
// Pure text transformations shared by every program: base64 in MIME line
// layout, the scramble that protects stored account files, query-value
// percent-encoding, XML escaping and conversions between the system code page
// and UTF-8. Stateless and thread-safe.
#ifndef VELLUM_COMMON_CODECS_H_
#define VELLUM_COMMON_CODECS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Base64 of RFC 4648's alphabet with "=" padding and a CR LF after every 76
// output characters (none after the last line). Empty in, empty out.
std::string EncodeBase64(std::string_view bytes);

// Decodes base64, skipping every character outside the alphabet wherever it
// stands; a trailing group of 2 or 3 characters yields 1 or 2 bytes, a single
// left-over character nothing.
std::string DecodeBase64(std::string_view text);
// The length DecodeBase64 would produce, without decoding.
size_t DecodedBase64Size(std::string_view text);
// Decodes into a caller's buffer. Always stores the full decoded length in
// *decoded_size; returns false (having written only `capacity` bytes) when the
// buffer is too small.
bool DecodeBase64Into(std::string_view text, char* buffer, size_t capacity,
                      size_t* decoded_size);

// The built-in 18-character scramble key; deployments may configure another
// through the machine setting read by common::ScrambleKey() (settings.h).
inline constexpr std::string_view kDefaultScrambleKey = "Vellum#Shelf&2026!";

// XOR with `key` (cycled), then EncodeBase64. The input is taken up to its
// first zero byte. REQUIRES: !key.empty().
std::string ScrambleText(std::string_view text, std::string_view key);
// DecodeBase64, then XOR with `key`. REQUIRES: !key.empty().
std::string UnscrambleText(std::string_view text, std::string_view key);

// Percent-encodes a query value: letters, digits, "." and "@" stay, a space
// becomes "+", every other byte (a literal "+" included) becomes "%XX" with
// upper-case hex digits.
std::string UrlEncodeForm(std::string_view text);

// Decodes "%xx" (either case) and "+" (a space); then turns "&quot;", "&lt;"
// and "&gt;" back into characters, in that order. A "%" without two hex
// digits after it is dropped with the characters it would have consumed.
std::string UrlDecodeForm(std::string_view text);

// Replaces "&", ">", "<" and the double quote by their entities, in that
// order; the apostrophe stays.
std::string XmlEscape(std::string_view text);

// System code page <-> UTF-8 through UTF-16. Characters the code page lacks
// become "?"; an empty input, or one that does not convert, gives "".
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// Length of the well-formed UTF-8 sequence that starts at `text[i]` (1 to 4),
// or 0 when none does there (a stray or truncated byte, an overlong form, a
// surrogate, a value past U+10FFFF). REQUIRES: i < text.size().
size_t Utf8SequenceLength(std::string_view text, size_t i);

bool IsWellFormedUtf8(std::string_view text);
// `text` with every byte that begins no well-formed UTF-8 sequence replaced
// by U+FFFD; well-formed text comes back unchanged.
std::string RepairUtf8(std::string_view text);

}  // namespace common

#endif  // VELLUM_COMMON_CODECS_H_
