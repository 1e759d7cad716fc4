// SPDX-License-Identifier: MIT
#include "common/xml_dom_document.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"

namespace common {
namespace {

// Walks a two-level document. NextChildElement sets the child position under the main element.
// EnterElement makes the main element the parent and the child the new main element. LeaveElement
// reverses that and fails once the parent is the document level.
TEST(XmlDomDocumentTest, ReadsAStoreAnswer) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.SetText(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<root><msgitem id=\"1\"><url>http://x/?a=1&amp;b=2</url><msgtext>Hi \xE4\xB8\xAD</msgtext>"
      "</msgitem><msgitem id=\"2\"/></root>"));
  EXPECT_EQ(doc.LastError(), "");
  ASSERT_TRUE(doc.NextElement("root"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.NextElement("msgitem"));
  EXPECT_EQ(doc.Attribute("id"), "1");
  ASSERT_TRUE(doc.NextChildElement("msgtext"));
  // Multibyte UTF-8 data comes back byte for byte.
  EXPECT_EQ(doc.ChildData(), "Hi \xE4\xB8\xAD");
  EXPECT_FALSE(doc.NextChildElement("url"));  // before the child position
  ASSERT_TRUE(doc.EnterElement());
  // Rewind clears the main position inside msgitem, so NextElement searches its children again
  // from the first and finds url ahead of msgtext.
  doc.Rewind();
  ASSERT_TRUE(doc.NextElement("url"));
  // The "&amp;" reference is decoded by Data.
  EXPECT_EQ(doc.Data(), "http://x/?a=1&b=2");
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.NextElement("msgitem"));
  EXPECT_EQ(doc.Attribute("id"), "2");
  EXPECT_EQ(doc.Attribute("missing"), "");
  // An empty-element tag has no data, and a missing attribute reads as an empty string.
  EXPECT_EQ(doc.Data(), "");
  ASSERT_TRUE(doc.LeaveElement());
  // After leaving msgitem the parent is the document level, so a second LeaveElement fails.
  EXPECT_FALSE(doc.LeaveElement());
}

// Each failed SetText adds its reason, ended by CR LF, to LastError rather than replacing it, as
// the three-line expectation at the end shows.
TEST(XmlDomDocumentTest, FailedLoadsAppendTheirReasons) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.SetText("<a><b/></a>"));
  ASSERT_TRUE(doc.NextElement("a"));
  EXPECT_FALSE(doc.SetText("<a><b></a>"));
  EXPECT_EQ(doc.LastError(), "Start-end tags mismatch at offset 8\r\n");
  // A failed load leaves nothing to navigate, even though the earlier successful load had placed
  // main on "a".
  EXPECT_FALSE(doc.NextElement());  // positions cleared, document empty
  EXPECT_FALSE(doc.EnterElement());
  EXPECT_EQ(doc.Text(), "");
  EXPECT_FALSE(doc.SetText("<a/><b/>"));
  EXPECT_FALSE(doc.SetText("<!-- nothing -->"));
  EXPECT_EQ(doc.LastError(),
            "Start-end tags mismatch at offset 8\r\n"
            "More than one top-level element\r\n"
            "No document element found at offset 16\r\n");
}

// An empty text makes SetText return false without any message, and leaves an empty document on
// which AddElement can start a new root.
TEST(XmlDomDocumentTest, EmptyTextGivesANewEmptyDocument) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.SetText("<a/>"));
  EXPECT_FALSE(doc.SetText(""));
  EXPECT_EQ(doc.LastError(), "");
  EXPECT_EQ(doc.Text(), "");
  ASSERT_TRUE(doc.AddElement("root"));
  EXPECT_EQ(doc.Text(), "<root/>");
}

// The declarations must stay unexpanded: Data and Attribute return the references as written. a0
// is 10 bytes and each later entity repeats the previous one ten times, so a29 would stand for
// 10^30 bytes.
TEST(XmlDomDocumentTest, NeverExpandsDocumentTypeEntities) {
  XmlDomDocument doc;
  // An internal entity, an external one and the classic exponential blow-up.
  std::string text =
      "<!DOCTYPE r [<!ENTITY x 'boom'><!ENTITY file SYSTEM 'file:///etc/passwd'>"
      "<!ENTITY a0 'aaaaaaaaaa'>";
  for (int i = 1; i < 30; ++i) {
    std::string previous = "&a" + std::to_string(i - 1) + ";";
    std::string ten;
    for (int j = 0; j < 10; ++j) ten += previous;
    text += "<!ENTITY a" + std::to_string(i) + " '" + ten + "'>";
  }
  text += "]><r v='&x;'>&x;&file;&a29;</r>";
  ASSERT_TRUE(doc.SetText(text));
  ASSERT_TRUE(doc.NextElement("r"));
  EXPECT_EQ(doc.Data(), "&x;&file;&a29;");
  EXPECT_EQ(doc.Attribute("v"), "&x;");
  // The internal entity's value must appear nowhere in Text.
  EXPECT_EQ(doc.Text().find("boom"), std::string::npos);
}

TEST(XmlDomDocumentTest, NextChildElementMovesToTheRootOnlyAtDocumentLevel) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.SetText("<r><a><x>1</x></a></r>"));
  ASSERT_TRUE(doc.NextChildElement("a"));
  ASSERT_TRUE(doc.EnterElement());
  doc.Rewind();
  // Inside r with no main element there is nothing to look under, so this fails. The fallback to
  // the first element happens only at document level, as the first call shows.
  EXPECT_FALSE(doc.NextChildElement("x"));  // inside r, main none
  ASSERT_TRUE(doc.NextElement("a"));
  ASSERT_TRUE(doc.NextChildElement("x"));
  EXPECT_EQ(doc.ChildData(), "1");
}

// Data joins the text of the element and its descendants and leaves comments out. It takes CDATA
// contents as written, while ElementText returns the element's markup unchanged.
TEST(XmlDomDocumentTest, DataJoinsAllTextInside) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.SetText("<a>x<b>y<c/></b><!-- no --><![CDATA[<z>]]></a>"));
  ASSERT_TRUE(doc.NextElement());
  EXPECT_EQ(doc.Data(), "xy<z>");
  EXPECT_EQ(doc.ElementText(), "<a>x<b>y<c/></b><!-- no --><![CDATA[<z>]]></a>");
}

TEST(XmlDomDocumentTest, BuildsAndEditsADocument) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.SetText("<?xml version=\"1.0\"?><root/>"));
  ASSERT_TRUE(doc.NextElement("root"));
  ASSERT_TRUE(doc.SetAttribute("count", 3));
  // Setting an existing attribute replaces its value instead of adding a second one.
  ASSERT_TRUE(doc.SetAttribute("count", 4));
  // The expected text shows the escaping: "<", "&" and the double quote become references, while
  // ">" and "'" stay as written.
  ASSERT_TRUE(doc.SetAttribute("q", "<&>\"'"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.AddElement("Download"));
  ASSERT_TRUE(doc.AddChildElement("BookID", "b1"));
  ASSERT_TRUE(doc.AddChildElement("Position", 42));
  ASSERT_TRUE(doc.AddChildElement("Name", "a<b&c"));
  // Removing Name moves the child position back to Position, so UserList is added right after
  // Position.
  ASSERT_TRUE(doc.RemoveChildElement());  // back to Position
  ASSERT_TRUE(doc.AddChildElement("UserList"));
  // The second Download becomes the main element, and SetData replaces its content, so only
  // "replaced" appears in Text.
  ASSERT_TRUE(doc.AddElement("Download", -1));
  ASSERT_TRUE(doc.SetData("replaced"));
  EXPECT_EQ(doc.Text(),
            "<?xml version=\"1.0\"?><root count=\"4\" q=\"&lt;&amp;>&quot;'\">"
            "<Download><BookID>b1</BookID><Position>42</Position><UserList/></Download>"
            "<Download>replaced</Download></root>");
  EXPECT_EQ(doc.ElementText(), "<Download>replaced</Download>");
  ASSERT_TRUE(doc.RemoveElement());  // main moves back to the first Download
  EXPECT_EQ(doc.ElementText(),
            "<Download><BookID>b1</BookID><Position>42</Position><UserList/></Download>");
  ASSERT_TRUE(doc.RemoveElement());
  EXPECT_FALSE(doc.RemoveElement());  // it was the first: main is none
  // With main none, no child can be removed either.
  EXPECT_FALSE(doc.RemoveChildElement());
  EXPECT_EQ(doc.Text(), "<?xml version=\"1.0\"?><root count=\"4\" q=\"&lt;&amp;>&quot;'\"/>");
}

// Writes need a main element, and names must be XML names: empty, digit-first, "-"-first, or
// containing a space, "&" or ">" are refused. The document ends as just "<a/>".
TEST(XmlDomDocumentTest, RefusesWhatCannotBeWritten) {
  XmlDomDocument doc;
  EXPECT_FALSE(doc.SetAttribute("a", "1"));  // no main element
  EXPECT_FALSE(doc.AddChildElement("a"));
  EXPECT_FALSE(doc.SetData("x"));
  for (const char* bad : {"", "1a", "a b", "a&b", "a>", "-a"}) {
    EXPECT_FALSE(doc.AddElement(bad)) << bad;
  }
  ASSERT_TRUE(doc.AddElement("a"));
  EXPECT_FALSE(doc.SetAttribute("b c", "1"));
  EXPECT_EQ(doc.Text(), "<a/>");
}

// Texts cross the interface in the document's text mode.
class XmlDomTextModeTest : public testing::Test {
 protected:
  // Forces the GBK system code page for each test. TearDown restores the saved one, so other tests
  // see the code page they started with.
  void SetUp() override {
    saved_ = platform::SystemCodePage();
    platform::SetSystemCodePage(platform::kCodePageGbk);
  }
  void TearDown() override { platform::SetSystemCodePage(saved_); }

  static constexpr const char* kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // two Chinese characters
  static constexpr const char* kGbk = "\xD6\xD0\xCE\xC4";           // the same in GBK
  unsigned saved_ = 0;
};

// With no text loaded, the document takes and returns bytes in the system code page, and Text is
// in that code page too. Input not valid in it is refused.
TEST_F(XmlDomTextModeTest, ANewDocumentSpeaksTheSystemCodePage) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.AddElement("name", kGbk));
  ASSERT_TRUE(doc.SetAttribute("v", kGbk));
  EXPECT_EQ(doc.Data(), kGbk);
  EXPECT_EQ(doc.Attribute("v"), kGbk);
  EXPECT_EQ(doc.Text(), std::string("<name v=\"") + kGbk + "\">" + kGbk + "</name>");
  EXPECT_FALSE(doc.AddElement("bad", "\xFF\xFF"));  // not GBK
}

// SetTextLocal reads its text in the system code page and keeps the document in that mode. A text
// with invalid bytes fails with the message shown.
TEST_F(XmlDomTextModeTest, SetTextLocalKeepsTheMode) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.SetTextLocal(std::string("<root><name>") + kGbk + "</name></root>"));
  ASSERT_TRUE(doc.NextChildElement("name"));
  EXPECT_EQ(doc.ChildData(), kGbk);
  EXPECT_FALSE(doc.SetTextLocal("<root>\xFF\xFF</root>"));
  EXPECT_EQ(doc.LastError(), "Text is not in the system code page\r\n");
}

// After SetText the document stays in UTF-8 mode. A later SetTextLocal still accepts GBK input,
// but Attribute and Text then return UTF-8.
TEST_F(XmlDomTextModeTest, SetTextSwitchesToUtf8ForGood) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.SetText(std::string("<root name='") + kUtf8 + "'/>"));
  ASSERT_TRUE(doc.NextElement());
  EXPECT_EQ(doc.Attribute("name"), kUtf8);
  ASSERT_TRUE(doc.SetTextLocal(std::string("<root name='") + kGbk + "'/>"));
  ASSERT_TRUE(doc.NextElement());
  EXPECT_EQ(doc.Attribute("name"), kUtf8);
  EXPECT_EQ(doc.Text(), std::string("<root name=\"") + kUtf8 + "\"/>");
}

}  // namespace
}  // namespace common
