// SPDX-License-Identifier: MIT
#include "shelf/download_notices.h"

#include <gtest/gtest.h>

namespace shelf {
namespace {

// The two list helpers agree on counts but not on punctuation. The added list puts a space after
// each comma and ends two or three names with a period. The finished list uses bare commas and no
// period. Both stop after three names with an ellipsis.
TEST(DownloadNoticesTest, NameListsFollowTheirOwnPunctuation) {
  struct Case {
    std::vector<std::string> names;
    const char* added;
    const char* finished;
  };
  const Case cases[] = {
      {{"Moon"}, "Moon", "Moon"},
      {{"Moon", "Star"}, "Moon, Star.", "Moon,Star"},
      {{"Moon", "Star", "Sea"}, "Moon, Star, Sea.", "Moon,Star,Sea"},
      {{"Moon", "Star", "Sea", "Sky"}, "Moon, Star, Sea, ...", "Moon,Star,Sea,..."},
      {{"Moon", "Star", "Sea", "Sky", "Sun"}, "Moon, Star, Sea, ...", "Moon,Star,Sea,..."},
  };
  // Rows of four and five names expect the same text, so the streamed name count tells which row
  // failed.
  for (const Case& c : cases) {
    EXPECT_EQ(AddedNamesList(c.names), c.added) << c.names.size();
    EXPECT_EQ(FinishedNamesList(c.names), c.finished) << c.names.size();
  }
}

TEST(DownloadNoticesTest, NoticesCountTheBooksAndNameThem) {
  EXPECT_FALSE(AddedDownloadsNotice({}, platform::UserLanguage::kEnglish));
  EXPECT_EQ(AddedDownloadsNotice({"Moon", "Star"}, platform::UserLanguage::kEnglish),
            "2 book(s), including Moon, Star., begin to downoad in Download Center. \r\n"
            "Do you want to open Download Center?");
  // A name that looks like a format stays text.
  EXPECT_EQ(AddedDownloadsNotice({"%d %s"}, platform::UserLanguage::kEnglish)->substr(0, 28),
            "1 book(s), including %d %s, ");

  // The answer holds an XML escape and CRLF line ends; the expected notice shows "&amp;" decoded
  // to "&" and the names joined with bare commas.
  const std::string finished =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Root>"
      "<File name=\"Moon &amp; Sea\" id=\"a\" size=\"1\" date=\"\" pause=\"False\" error=\"False\" />\r\n"
      "<File name=\"Star\" id=\"b\" size=\"1\" date=\"\" pause=\"False\" error=\"False\" />\r\n"
      "</Root>\r\n";
  EXPECT_EQ(FinishedDownloadsNotice(finished, platform::UserLanguage::kEnglish),
            "2 book(s), including Moon & Sea,Star, finished downloading. Do you want to check "
            "on shelf?");
  // Empty text, a Root without File, non-XML text and a File under another root all give
  // std::nullopt.
  for (const char* nothing : {"", "<Root></Root>", "not xml", "<Other><File name=\"x\"/></Other>"}) {
    EXPECT_FALSE(FinishedDownloadsNotice(nothing, platform::UserLanguage::kEnglish)) << nothing;
  }
}

}  // namespace
}  // namespace shelf
