// SPDX-License-Identifier: MIT
#include "common/codecs.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/code_page.h"

namespace common {
namespace {

// The tests use the built-in key; no configured ScrambleKey plays a part.
constexpr std::string_view kKey = kDefaultScrambleKey;

TEST(Base64Test, EncodesWithMimeLineLayout) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  // Covers zero to four input bytes: one or two left over get "==" or "=", and the bytes 0xff and
  // 0xfe reach the "/" and "+" characters.
  for (const Case& c : cases) EXPECT_EQ(EncodeBase64(c.in), c.out) << c.in;

  // 57 bytes fill exactly one 76-character line; 58 start a second one.
  std::string one = EncodeBase64(std::string(57, 'x'));
  EXPECT_EQ(one.size(), 76u);
  EXPECT_EQ(one.find('\r'), std::string::npos);
  std::string two = EncodeBase64(std::string(114, 'x'));
  // 114 bytes fill two lines: 2 * 76 characters with one CR LF between them and none after the
  // last.
  ASSERT_EQ(two.size(), 154u);
  EXPECT_EQ(two.substr(76, 2), "\r\n");
  // The 58th byte starts the second line after the CR LF; a lone "x" encodes as "eA==".
  EXPECT_EQ(EncodeBase64(std::string(58, 'x')).substr(76), "\r\neA==");
}

TEST(Base64Test, DecodeSkipsEverythingOutsideTheAlphabet) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYg", "foob"},        // missing padding is fine
      {"Zm9vYmE", "fooba"},      // three left over give two bytes
      {"Zm9vY", "foo"},          // one left over gives nothing
      {" Z\r\nm-9=v!", "foo"},   // noise anywhere
      {"====\r\n", ""},
  };
  // Each case also checks that DecodedBase64Size agrees with the real decode, including input of
  // padding and line breaks only.
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeBase64(c.in), c.out) << c.in;
    EXPECT_EQ(DecodedBase64Size(c.in), c.out.size()) << c.in;
  }
}

TEST(Base64Test, DecodeIntoReportsTooSmallBuffers) {
  char buf[2] = {};
  size_t size = 0;
  // A 2-byte buffer for a 3-byte result: false, the full size still reported, and the two bytes
  // that fit written.
  EXPECT_FALSE(DecodeBase64Into("Zm9v", buf, sizeof buf, &size));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::string(buf, 2), "fo");
  char big[8];
  EXPECT_TRUE(DecodeBase64Into("Zm9v", big, sizeof big, &size));
  EXPECT_EQ(size, 3u);
}

TEST(Base64Test, RoundTripsRandomBytesOfEveryLengthAroundLineBreaks) {
  std::mt19937 rng(7);
  // Lengths 0 to 399 cross the 57-byte line boundary several times with every leftover of 0, 1 or
  // 2 bytes; the fixed seed keeps runs repeatable.
  for (size_t n = 0; n < 400; ++n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    ASSERT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes) << n;
  }
}

TEST(ScrambleTest, RoundTripsAndKeepsTheLayout) {
  EXPECT_EQ(ScrambleText("", kKey), "");
  EXPECT_EQ(UnscrambleText("", kKey), "");
  // Input without alphabet characters decodes to nothing, so the XOR has nothing to work on.
  EXPECT_EQ(UnscrambleText("!!\r\n==", kKey), "");
  // 17, 18 and 19 sit around the key's length, where the key starts to repeat; 57, 58 and 114 sit
  // around the line break.
  for (size_t n : {1u, 17u, 18u, 19u, 57u, 58u, 114u, 500u}) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('A' + i % 26));
    std::string scrambled = ScrambleText(text, kKey);
    EXPECT_EQ(UnscrambleText(scrambled, kKey), text) << n;
    if (n == 57) {
      EXPECT_EQ(scrambled.size(), 76u);
    }
    if (n == 114) {
      EXPECT_EQ(scrambled.find("\r\n"), 76u);
    }
  }
  // The input ends at its first zero byte; XOR with the key is what is stored.
  EXPECT_EQ(ScrambleText(std::string("ab\0cd", 5), kKey), ScrambleText("ab", kKey));
  // One byte XORed with the key's first character, then plain base64: the scramble is exactly that
  // composition.
  std::string x = {static_cast<char>('a' ^ kKey[0])};
  EXPECT_EQ(ScrambleText("a", kKey), EncodeBase64(x));
}

TEST(UrlFormTest, Encodes) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Az09.@", "Az09.@"},
      {"a b", "a+b"},
      {"a+b", "a%2Bb"},  // a literal plus must not reach the server as a blank
      {"-_~*", "%2D%5F%7E%2A"},
      {"\xB2\xE2", "%B2%E2"},
      {std::string("\0", 1), "%00"},
  };
  // Unreserved marks, bytes above 0x7F and a zero byte all become upper-case escapes.
  for (const Case& c : cases) EXPECT_EQ(UrlEncodeForm(c.in), c.out) << c.in;
}

TEST(UrlFormTest, Decodes) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"%3d%3D", "=="},
      {"a+b", "a b"},
      {"%2B", "+"},
      {"&lt;b&gt;&quot;", "<b>\""},
      {"&amp;lt;", "&amp;lt;"},
      {"&apos;", "&apos;"},
      {"%26lt%3B", "<"},  // entities are decoded after the percent escapes
      {"100%", "100"},    // a lone "%" is dropped with what it would consume
      {"%zzok", "ok"},
      {"%4", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlDecodeForm(c.in), c.out) << c.in;
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string round = UrlDecodeForm(UrlEncodeForm(all));
  // Every byte value survives an encode and a decode; only the length is compared.
  EXPECT_EQ(round.size(), all.size());
}

TEST(XmlEscapeTest, EscapesOnceAndLeavesTheApostrophe) {
  EXPECT_EQ(XmlEscape("a&b<c>\"d\"'"), "a&amp;b&lt;c&gt;&quot;d&quot;'");
  EXPECT_EQ(XmlEscape("&lt;"), "&amp;lt;");
  EXPECT_EQ(XmlEscape(""), "");
}

TEST(Utf8Test, RepairsEveryByteThatStartsNoWellFormedSequence) {
  // U+FFFD in UTF-8.
  const std::string kBad = "\xEF\xBF\xBD";
  const struct {
    std::string text, repaired;
  } cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD \xF0\x9F\x98\x80", "\xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"T\xFF\xFE\xC0\xAF", "T" + kBad + kBad + kBad + kBad},  // stray and overlong bytes
      {"\xE4\xB8", kBad + kBad},                                   // cut short
      {"\xED\xA0\x80", kBad + kBad + kBad},                        // a surrogate
      {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},            // past U+10FFFF
      {"\xE0\x80\xAF", kBad + kBad + kBad},                        // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RepairUtf8(c.text), c.repaired) << c.text;
    // Well formed exactly when repair changes nothing, and repaired text is always well formed.
    EXPECT_EQ(IsWellFormedUtf8(c.text), c.text == c.repaired) << c.text;
    EXPECT_TRUE(IsWellFormedUtf8(RepairUtf8(c.text)));
  }
}

TEST(CodePageTextTest, ConvertsThroughTheSystemCodePage) {
  const std::string utf8 = "\xE4\xB8\xAD";  // one Chinese character
  unsigned before = platform::SystemCodePage();
  // The code page is process-wide, so the previous one is restored at the end; EXPECT failures do
  // not stop the test before that line.
  platform::SetSystemCodePage(platform::kCodePageGbk);
  EXPECT_EQ(Utf8ToAnsi(utf8), "\xD6\xD0");
  EXPECT_EQ(AnsiToUtf8("\xD6\xD0"), utf8);
  // A character GBK lacks becomes "?".
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), "?");
  EXPECT_EQ(AnsiToUtf8(""), "");
  platform::SetSystemCodePage(platform::kCodePageUtf8);
  EXPECT_EQ(AnsiToUtf8(utf8), utf8);
  // Under UTF-8 a lone 0xFF byte does not convert at all, so the result is empty rather than "?".
  EXPECT_EQ(Utf8ToAnsi("\xff"), "");  // does not convert
  platform::SetSystemCodePage(before);
}

}  // namespace
}  // namespace common
