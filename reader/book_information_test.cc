// SPDX-License-Identifier: MIT
#include "reader/book_information.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "reader/book_language.h"
#include "reader/reader_strings.h"

namespace reader {
namespace {

// An open answer as the book service writes it, with two records.
std::string Answer(std::string_view records, std::string_view contents =
                                                 "<Contents><content name=\"Pages\\p1.swf\"/>"
                                                 "<content name=\"p2.swf\"/></Contents>") {
  // ErrorCode comes before archive and Contents after it, with CRLF breaks between root's
  // children.
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<root>\r\n"
                     "<ErrorCode>0</ErrorCode>\r\n"
                     "<archive id=\"B-1\" ModifyTime=\"86400\"><header>") +
         std::string(records) + "</header></archive>\r\n" + std::string(contents) +
         "\r\n</root>";
}

// The cn record comes first and the en record last, so a language match can be told apart from the
// first-record fallback. The page size also comes from the last record. The en record's
// "undefined" author and empty issuer both become dashes.
constexpr std::string_view kTwoRecords =
    "<bookinfo language=\"cn\" cx=\"600\" cy=\"800\"><title>CN title</title>"
    "<author>CN author</author><issuer>CN press</issuer></bookinfo>"
    "<bookinfo language=\"en\" cx=\"700\" cy=\"900\"><title>EN title</title>"
    "<author>undefined</author><issuer></issuer></bookinfo>";

// first_run true should give bFirst 1, and the uid "reader" should reappear in the document.
ReaderContext Context(std::string language_code) {
  ReaderContext context;
  context.language_code = std::move(language_code);
  context.version_text = "Version: 10.0.0.1";
  context.uid = "reader";
  context.first_run = true;
  return context;
}

TEST(BookInformationTest, BuildsTheDocumentFromTheRecordOfTheReadersLanguage) {
  BookInformation info = InterpretOpenAnswer(Answer(kTwoRecords), Context("en"));
  // The expected date is built in the local zone from the same 86400 seconds as ModifyTime, so the
  // test holds in any time zone. It expects the English format to give year-month-day
  // hour:minute:second with leading zeros.
  platform::CalendarTime t = platform::LocalCalendarTime(86400);
  char date[32];
  snprintf(date, sizeof(date), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
           t.minute, t.second);
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.book_id, "B-1");
  EXPECT_EQ(info.first_content, "Pages\\p1.swf");
  // The last record decides the page size.
  EXPECT_EQ(info.cx, 700);
  EXPECT_EQ(info.cy, 900);
  // The whole document is compared, so any change to the element order, the escaping or the dash
  // rule fails here.
  EXPECT_EQ(info.document,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root><BookTitle>EN title</BookTitle>"
            "<BookId>B-1</BookId><Author>---</Author><Publisher>---</Publisher>"
            "<Issuer>" + std::string(date) + "</Issuer><CompanyInfo>" +
                ReaderString(kCompanyInfo, platform::UserLanguage::kEnglish) +
                "</CompanyInfo><Version>Version: 10.0.0.1</Version><Token></Token>"
                "<bFirst>1</bFirst><uid>reader</uid><key></key></root>");
}

TEST(BookInformationTest, ARecordOfAnotherLanguageGivesTheFirstRecordsNames) {
  // No record is marked "ja" or "default", so both take the cn record's names, the first in the
  // answer.
  for (const char* code : {"ja", "default"}) {
    BookInformation info = InterpretOpenAnswer(Answer(kTwoRecords), Context(code));
    ASSERT_TRUE(info.ok) << code;
    EXPECT_EQ(info.title, "CN title") << code;
    EXPECT_EQ(info.author, "CN author") << code;
    EXPECT_EQ(info.issuer, "CN press") << code;
  }
}

TEST(BookInformationTest, NamesAreEscapedAndUnnamedOnesBecomeDashes) {
  // The title's entities must come out escaped in the document. UNDEFINE and Undefined check the
  // case-insensitive dash rule.
  BookInformation info = InterpretOpenAnswer(
      Answer("<bookinfo language=\"en\"><title>Salt &amp; &lt;Sea&gt;</title>"
             "<author>UNDEFINE</author><issuer>Undefined</issuer></bookinfo>"),
      Context("en"));
  ASSERT_TRUE(info.ok);
  EXPECT_NE(info.document.find("<BookTitle>Salt &amp; &lt;Sea&gt;</BookTitle>"),
            std::string::npos);
  EXPECT_EQ(info.author, "---");
  EXPECT_EQ(info.issuer, "---");
}

// The first four cases map each error code to its message; the rest reach an early return, which
// leaves message_id 0.
TEST(BookInformationTest, FailuresNameTheirMessage) {
  struct Case {
    std::string answer;
    int message;
  } cases[] = {
      {"<root><ErrorCode>2</ErrorCode></root>", kBookWrecked},
      {"<root><ErrorCode>3</ErrorCode></root>", kBookWrecked},
      {"<root><ErrorCode>6</ErrorCode></root>", kNoConnection},
      {"<root><ErrorCode>5</ErrorCode></root>", kUnknownOpenError},
      // Start-up fails without a message.
      {"not xml", 0},
      {"<other><ErrorCode>0</ErrorCode></other>", 0},
      {"<root></root>", 0},
      {"<root><ErrorCode>0</ErrorCode></root>", 0},
      {Answer(kTwoRecords, ""), 0},
      {Answer(kTwoRecords, "<Contents></Contents>"), 0},
  };
  // Output on failure names the answer, since the cases share one loop.
  for (const Case& c : cases) {
    BookInformation info = InterpretOpenAnswer(c.answer, Context("en"));
    EXPECT_FALSE(info.ok) << c.answer;
    EXPECT_EQ(info.message_id, c.message) << c.answer;
  }
}

// Chinese locales other than zh_CN map to tw, and a bare "zh" gives default. C, C.UTF-8 and an
// empty name count as English. Of the English locales, only US and GB give en; en_IN gives
// default.
TEST(BookLanguageTest, LocalesGiveTheStoresLanguageCodes) {
  struct Case {
    const char* locale;
    const char* code;
  } cases[] = {
      {"zh_CN.UTF-8", "cn"}, {"zh_TW.UTF-8", "tw"}, {"zh_HK", "tw"},     {"zh_SG.GBK", "tw"},
      {"zh_MO", "tw"},       {"en_US.UTF-8", "en"}, {"en_GB", "en"},     {"en_IN", "default"},
      {"ja_JP.UTF-8", "ja"}, {"de_DE.UTF-8", "default"}, {"zh", "default"},
      {"C", "en"},           {"", "en"},            {"C.UTF-8", "en"},
  };
  for (const Case& c : cases) EXPECT_EQ(BookLanguageCode(c.locale), c.code) << c.locale;
}

}  // namespace
}  // namespace reader
