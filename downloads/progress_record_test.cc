// SPDX-License-Identifier: MIT
#include "downloads/progress_record.h"

#include <gtest/gtest.h>

namespace downloads {
namespace {

TEST(ProgressRecordTest, RoundTripsAndKeepsTheHeadInTheFirstTwelveBytes) {
  ProgressRecord record;
  record.total = 1000;
  record.next = 400;
  record.end = 1000;
  record.copy.length = 1000;
  record.copy.etag = "\"abc\"";
  record.copy.last_modified = "Sun, 13 Dec 2026 09:21:03 GMT";
  std::string bytes = EncodeProgressRecord(record);
  // 1000 is 0x3e8 and 400 is 0x190, so the head reads e8 03 00 00, then 90 01 00 00, then e8 03 00
  // 00.
  EXPECT_EQ(bytes.substr(0, 12), std::string("\xe8\x03\0\0\x90\x01\0\0\xe8\x03\0\0", 12));
  EXPECT_EQ(bytes.substr(0, 12), EncodeProgressHead(1000, 400, 1000));

  auto back = DecodeProgressRecord(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->next, 400);
  // The decoded validators and length must compare equal to the encoded ones under SameAs.
  EXPECT_TRUE(back->copy.SameAs(record.copy));

  // The head is rewritten in place after each block; the tail stays valid.
  bytes.replace(0, 12, EncodeProgressHead(1000, 1000, 1000));
  back = DecodeProgressRecord(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->next, 1000);
}

TEST(ProgressRecordTest, TheFirstFormatHasNoKnownCopy) {
  auto record = DecodeProgressRecord(EncodeProgressHead(50, 10, 50));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->total, 50);
  // A copy of unknown identity is not SameAs even itself.
  EXPECT_FALSE(record->copy.SameAs(record->copy));
}

TEST(ProgressRecordTest, RefusesDamagedFiles) {
  ProgressRecord record;
  record.total = record.end = 10;
  record.copy.etag = "e";
  std::string good = EncodeProgressRecord(record);
  std::string wrong_tag = good, wrong_version = good, too_long = good;
  // The tag sits at bytes 12–15, the version at 16–19 and the ETag's length at 20–23.
  wrong_tag[12] = 'X';
  wrong_version[16] = 2;
  too_long[20] = 100;  // the ETag's length runs past the end
  for (const std::string& bytes :
       {std::string("short"), wrong_tag, wrong_version, too_long, good.substr(0, 22)}) {
    EXPECT_FALSE(DecodeProgressRecord(bytes)) << bytes.size();
  }
}

}  // namespace
}  // namespace downloads
