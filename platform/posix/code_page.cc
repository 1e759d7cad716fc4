// SPDX-License-Identifier: MIT
#include "platform/code_page.h"

#include <iconv.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Only the exact text "936" in VELLUM_CODEPAGE selects GBK. Any other value, or no value at all,
// starts with UTF-8.
unsigned InitialCodePage() {
  const char* env = getenv("VELLUM_CODEPAGE");
  if (env && strcmp(env, "936") == 0) return kCodePageGbk;
  return kCodePageUtf8;
}

std::atomic<unsigned>& CurrentCodePage() {
  // The function-local static is built on first use, so the environment is read once, at the first
  // call that reaches it. The atomic lets threads read and set the page at the same time.
  static std::atomic<unsigned> code_page{InitialCodePage()};
  return code_page;
}

const char* IconvName(unsigned code_page) {
  switch (code_page) {
    case kCodePageUtf8: return "UTF-8";
    case kCodePageGbk: return "CP936";
    case 1252: return "CP1252";
    case 20127: return "ASCII";
    default: return nullptr;
  }
}

// Runs one iconv conversion over the whole input. With `replacement` set,
// characters the target lacks become it (the input is then taken in UTF-16
// units so that one unit is one character to replace).
std::optional<std::string> Iconv(std::string_view in, const char* from, const char* to,
                                 std::optional<char> replacement, size_t unit) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // The buffer starts at four output bytes per input byte plus some slack. On E2BIG the loop below
  // doubles it and keeps what was already written.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  bool ok = true;
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {
      // Resizing may move the buffer, so the write position is kept as an offset and rebuilt from
      // it.
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
    } else if (errno == EILSEQ && replacement && src_left >= unit) {
      // Skip one unit (and its low surrogate when it starts a pair).
      size_t skip = unit;
      // The input here is UTF-16LE, so the unit is read little-endian. A high surrogate (0xD800 to
      // 0xDBFF) followed by another unit makes one four-byte character, so an emoji gets one
      // replacement rather than two.
      if (unit == 2 && src_left >= 4) {
        unsigned hi = static_cast<unsigned char>(src[0]) | static_cast<unsigned char>(src[1]) << 8;
        if (hi >= 0xD800 && hi <= 0xDBFF) skip = 4;
      }
      src += skip;
      src_left -= skip;
      // iconv may have filled the buffer exactly at the failing character, so the buffer grows
      // before the replacement byte is stored.
      if (dst_left == 0) {
        size_t used = out.size();
        out.resize(out.size() * 2);
        dst = out.data() + used;
        dst_left = out.size() - used;
      }
      *dst++ = *replacement;
      --dst_left;
    } else {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  // Trims the buffer to the bytes actually written.
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

}  // namespace

unsigned SystemCodePage() { return CurrentCodePage().load(); }

void SetSystemCodePage(unsigned code_page) { CurrentCodePage().store(code_page); }

std::optional<std::string> ConvertCodePage(std::string_view text, unsigned from, unsigned to,
                                           char replacement) {
  const char* from_name = IconvName(from);
  const char* to_name = IconvName(to);
  if (!from_name || !to_name) return std::nullopt;
  // Empty text gives an empty string without opening iconv, but only after both pages are known to
  // be supported.
  if (text.empty()) return std::string();
  // The first pass has no replacement, so input that is invalid in the source page fails the whole
  // conversion. Only characters the target page lacks are replaced, and that happens in the second
  // pass.
  auto wide = Iconv(text, from_name, "UTF-16LE", std::nullopt, 1);
  if (!wide) return std::nullopt;
  return Iconv(*wide, "UTF-16LE", to_name, replacement, 2);
}

}  // namespace platform
