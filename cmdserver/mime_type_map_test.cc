// SPDX-License-Identifier: MIT
#include "cmdserver/mime_type_map.h"

#include <gtest/gtest.h>

namespace cmdserver {
namespace {

// The expected types for "arj" and "rtf" are those of their later rows, and single members from
// the middle or end of several multi-extension rows are checked, such as "mpe" and "wcgi".
TEST(MimeTypeMapTest, LaterRowsReplaceEarlierOnesAndUnknownExtensionsHaveNoType) {
  MimeTypeMap map;
  const struct {
    const char* extension;
    const char* type;
  } cases[] = {
      {"swf", "application/x-shockwave-flash"}, {"exe", "application/octet-stream"},
      {"arj", "application/x-compressed"},      {"rtf", "text/richtext"},
      {"jpg", "image/jpeg"},                    {"html", "text/html"},
      {"h", "text/plain"},                      {"mpe", "video/mpeg"},
      {"wcgi", "wwwserver/isapi"},              {"shtml", "wwwserver/html-ssi"},
      {"svg", "image/svg+xml"},
  };
  for (const auto& c : cases) {
    const std::string* type = map.Find(c.extension);
    // ASSERT ends the test here, so the next line never reads through a null pointer.
    ASSERT_NE(type, nullptr) << c.extension;
    EXPECT_EQ(*type, c.type) << c.extension;
  }
  EXPECT_EQ(map.Find("xml"), nullptr);
  EXPECT_EQ(map.Find("SWF"), nullptr);  // callers lower-case first
  // The empty text matches no key, since no row lists an empty extension.
  EXPECT_EQ(map.Find(""), nullptr);
}

}  // namespace
}  // namespace cmdserver
