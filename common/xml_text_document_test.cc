// SPDX-License-Identifier: MIT
#include "common/xml_text_document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace common {
namespace {

// --- Parsing: results, error texts and offsets ------------------------------

struct ParseCase {
  // The whole input handed to SetText, including any prolog, trailing white space and broken
  // markup.
  const char* text;
  // What SetText is expected to return for this text.
  bool well_formed;
  // The expected LastError text, which is empty when the text is well formed.
  const char* error;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

// Parsing never stops at a problem, so even a failed parse must leave records that agree with the
// text.
TEST_P(ParseTest, ReportsTheFirstProblemWithItsOffset) {
  const ParseCase& c = GetParam();
  XmlTextDocument doc;
  EXPECT_EQ(doc.SetText(c.text), c.well_formed);
  EXPECT_EQ(doc.LastError(), c.error);
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
}

// Offsets count bytes from 0, as in "<a>x<", where the unterminated tag starts at 4. In "<a><b>"
// the element "a" ends at its start tag, which makes "b" a second top-level element, and that
// document-level verdict takes the place of the parse error found before it. In the last case,
// both the stray "</b>" and the mismatched "</a>" come after the bad name character, so only the
// name problem is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    testing::Values(
        ParseCase{"<a/>", true, ""},
        ParseCase{"<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ELEMENT r ANY>]>\r\n<!-- c -->"
                  "<r a='x>y' b=\"/>\"><b/><c>t<![CDATA[<]]></c><!X></r>\r\n",
                  true, ""},
        ParseCase{"", false, "Empty document"},
        ParseCase{"  \r\n", false, "No root element"},
        ParseCase{"<?xml version=\"1.0\"?>", false, "No root element"},
        ParseCase{"<a/><b/>", false, "Root element has sibling"},
        // The three document-level verdicts replace an earlier parse error.
        ParseCase{"<a></b></a><c/>", false, "Root element has sibling"},
        ParseCase{"<a><b></a>", false,
                  "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
        ParseCase{"<a><b><c></a>", false,
                  "End tag 'a' at offset 10 does not match start tag 'c' at offset 6"},
        ParseCase{"<a></b></a>", false, "No start tag for end tag 'b' at offset 3"},
        ParseCase{"<a>text", false, "Element 'a' at offset 0 not ended"},
        // Ending "a" without content makes "b" its sibling.
        ParseCase{"<a><b>", false, "Root element has sibling"},
        ParseCase{"<a>< b</a>", false, "Incorrect tag name character at offset 3"},
        ParseCase{"<a><1/></a>", false, "Incorrect tag name character at offset 3"},
        ParseCase{"<a><!1></a>", false, "Incorrect ! tag at offset 3"},
        ParseCase{"<a><!-x--></a>", false, "Incorrect comment tag at offset 3"},
        ParseCase{"<a><![X[y]]></a>", false, "Incorrect tag at offset 3"},
        ParseCase{"<r><a", false, "Element tag at offset 3 unterminated"},
        ParseCase{"<r><a b='>", false, "Element tag at offset 3 unterminated"},
        // A text without any element says so, whatever went wrong before.
        ParseCase{"<a", false, "No root element"},
        ParseCase{"<a></a", false, "Element end tag at offset 3 unterminated"},
        ParseCase{"<a><![CDATA[x</a>", false, "CDATA Section at offset 3 unterminated"},
        ParseCase{"<a><![CDA", false, "CDATA Section at offset 3 unterminated"},
        ParseCase{"<a><?pi</a>", false, "Processing instruction at offset 3 unterminated"},
        ParseCase{"<a><!-- x</a>", false, "Comment at offset 3 unterminated"},
        ParseCase{"<a><!-", false, "Comment at offset 3 unterminated"},
        ParseCase{"<r><!DOCTYPE a [<!ENTITY x 'y'>", false, "Doctype at offset 3 unterminated"},
        ParseCase{"<a><!ELEMENT", false, "tag at offset 3 unterminated"},
        ParseCase{"<a>x<", false, "tag at offset 4 unterminated"},
        ParseCase{"<a>x<!", false, "tag at offset 4 unterminated"},
        // Only the first problem is kept.
        ParseCase{"<a>< </b><c></a>", false, "Incorrect tag name character at offset 3"}));

// --- Recovery: the document stays navigable ---------------------------------

TEST(XmlTextDocumentTest, UnendedChildEndsAtItsStartTag) {
  XmlTextDocument doc;
  // "b" has no end tag, so the parser ends it at its start tag. The following "text" and "<c/>"
  // then belong to "a", and the end tag of "a" matches again.
  EXPECT_FALSE(doc.SetText("<a><b>text<c/></a>"));
  ASSERT_TRUE(doc.NextElement("a"));
  // "b" is a child of "a" without content; what followed its start tag now
  // follows it as its siblings.
  ASSERT_TRUE(doc.NextChildElement("b"));
  // The child position is "b", which has no content because it ends at its start tag.
  EXPECT_EQ(doc.ChildData(), "");
  // The search goes forward from "b" among the children of "a" and finds "c".
  EXPECT_TRUE(doc.NextChildElement("c"));
  EXPECT_FALSE(doc.NextChildElement());
  // The main element "a" has a child element, so it has no data, although "text" lies directly
  // inside it.
  EXPECT_EQ(doc.Data(), "");
  // Nothing follows "a" at the document level.
  EXPECT_FALSE(doc.NextElement());
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
}

TEST(XmlTextDocumentTest, NestedUnendedElementsAreFlattenedInTextOrder) {
  XmlTextDocument doc;
  // The end tag of "r" closes it, so "a", "b" and "c", none of which has an end tag, end at their
  // start tags. All six elements then stand as children of "r" in text order, and "z" keeps its
  // content because its end tag matched.
  EXPECT_FALSE(doc.SetText("<r><a><x/><b><y/><c><z>1</z></r>"));
  ASSERT_TRUE(doc.NextElement("r"));
  ASSERT_TRUE(doc.EnterElement());
  for (const char* name : {"a", "x", "b", "y", "c", "z"}) EXPECT_TRUE(doc.NextElement(name)) << name;
  EXPECT_EQ(doc.Data(), "1");
  EXPECT_FALSE(doc.NextElement());
  // Rewind clears main inside "r", so the loop below walks the same six siblings again from the
  // first.
  doc.Rewind();
  int count = 0;
  while (doc.NextElement()) ++count;
  EXPECT_EQ(count, 6);
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
}

TEST(XmlTextDocumentTest, StrayEndTagIsIgnored) {
  XmlTextDocument doc;
  // The stray "</b>" is reported but opens and closes nothing.
  EXPECT_FALSE(doc.SetText("<a>x</b>y</a>"));
  EXPECT_EQ(doc.LastError(), "No start tag for end tag 'b' at offset 4");
  ASSERT_TRUE(doc.NextElement("a"));
  // The bytes of the stray tag are left out of the data, so the text on either side of it joins.
  EXPECT_EQ(doc.Data(), "xy");
  // The stray tag produces no element.
  EXPECT_FALSE(doc.NextChildElement());
}

TEST(XmlTextDocumentTest, UnendedElementsAtTheEndAreEnded) {
  XmlTextDocument doc;
  // All four elements end at their start tags and stand side by side at the document level, so the
  // document-level verdict is the one reported.
  EXPECT_FALSE(doc.SetText("<r><a><b><c>t"));
  EXPECT_EQ(doc.LastError(), "Root element has sibling");
  // Here "r" is the single root and it has an element, so no document-level verdict applies, and
  // the comment that runs to the end of the text is what gets reported.
  EXPECT_FALSE(doc.SetText("<r/><!-- <a><b><c>t"));
  EXPECT_EQ(doc.LastError(), "Comment at offset 4 unterminated");
  EXPECT_FALSE(doc.SetText("<a><b><c>t"));
  // All three end at their start tags and stand side by side.
  ASSERT_TRUE(doc.NextElement("a"));
  // "a" ends at its start tag, so "b" is its sibling, not its child.
  EXPECT_FALSE(doc.NextChildElement());
  EXPECT_TRUE(doc.NextElement("b"));
  EXPECT_TRUE(doc.NextElement("c"));
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
}

TEST(XmlTextDocumentTest, TwoTopLevelElementsAreBothReachable) {
  XmlTextDocument doc;
  // The parse fails, yet navigation still reaches both top-level elements.
  EXPECT_FALSE(doc.SetText("<a/><b/>"));
  EXPECT_TRUE(doc.NextElement("a"));
  EXPECT_TRUE(doc.NextElement("b"));
}

TEST(XmlTextDocumentTest, SetTextDiscardsPositionsAndError) {
  XmlTextDocument doc;
  // The end tag "x" matches nothing, so the text is not well formed and the error stays set until
  // the next parse.
  EXPECT_FALSE(doc.SetText("<a><b/></x>"));
  ASSERT_TRUE(doc.NextElement("a"));
  ASSERT_TRUE(doc.EnterElement());
  // A new parse resets the parent to the document level and clears the error left by the previous
  // parse.
  EXPECT_TRUE(doc.SetText("<c/>"));
  EXPECT_EQ(doc.LastError(), "");
  // The element entered earlier no longer exists, so there is nothing to leave.
  EXPECT_FALSE(doc.LeaveElement());
  EXPECT_TRUE(doc.NextElement("c"));
}

// --- Entities ----------------------------------------------------------------

struct EntityCase {
  // The entity text as it appears in the markup.
  const char* written;
  // What Data and Attribute should return after entities are replaced.
  const char* read;
};

class EntityTest : public testing::TestWithParam<EntityCase> {};

TEST_P(EntityTest, DataAndAttributeReplaceEntities) {
  const EntityCase& c = GetParam();
  XmlTextDocument doc;
  // The same written form is used as an attribute value and as the content, so both readers are
  // checked against one expected result.
  ASSERT_TRUE(doc.SetText(std::string("<a v=\"") + c.written + "\">" + c.written + "</a>"));
  ASSERT_TRUE(doc.NextElement());
  EXPECT_EQ(doc.Data(), c.read);
  EXPECT_EQ(doc.Attribute("v"), c.read);
}

// Numeric references become UTF-8 of one to four bytes: 233 gives two bytes, 0x4E2D three and
// 0x1F600 four. Seven decimal digits still decode but eight do not. An uppercase "X", an empty
// number, a bad digit, an unknown name, zero, a surrogate and values above 0x10FFFF all stay as
// written. In "&&lt;;" the first "&" has no name, so only "&lt;" is replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntityTest,
    testing::Values(EntityCase{"&lt;&amp;&gt;&apos;&quot;", "<&>'\""},
                    EntityCase{"&#65;&#x41;&#0000065;&#x0042;", "AAAB"},
                    EntityCase{"&#233;&#x7FF;", "\xC3\xA9\xDF\xBF"},
                    EntityCase{"&#x4E2D;", "\xE4\xB8\xAD"},
                    EntityCase{"&#xFFFF;", "\xEF\xBF\xBF"},
                    EntityCase{"&#x1F600;&#1114111;", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
                    // What has no valid UTF-8 form, or no meaning, stays as written.
                    EntityCase{"&#0;&#x0;", "&#0;&#x0;"},
                    EntityCase{"&#xD800;&#x110000;", "&#xD800;&#x110000;"},
                    EntityCase{"&#12345678;&#x00000041;", "&#12345678;&#x00000041;"},
                    EntityCase{"&nbsp;&#X41;&#;&#x;&#1a;", "&nbsp;&#X41;&#;&#x;&#1a;"},
                    EntityCase{"a & b &amp", "a & b &amp"},
                    EntityCase{"&toolongname;&lt;", "&toolongname;<"},
                    EntityCase{"&&lt;;", "&<;"}));

// --- Data ---------------------------------------------------------------------

struct DataCase {
  const char* text;
  const char* data;
};

class DataTest : public testing::TestWithParam<DataCase> {};

TEST_P(DataTest, ContentOfTheMainElement) {
  const DataCase& c = GetParam();
  XmlTextDocument doc;
  // The result is ignored because some cases are not well formed, and those are still expected to
  // give the data shown.
  doc.SetText(c.text);
  ASSERT_TRUE(doc.NextElement());
  EXPECT_EQ(doc.Data(), c.data);
}

// White space is kept as long as the content has no comment, processing instruction or CDATA
// section. Once it has one, runs that hold only white space drop out: in "
// <![CDATA[x]]>\r\n<!---->&lt;" the " " and the "\r\n" go, leaving "x<". In " x <?pi?> y " neither
// run is white space only, so both stay whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataTest,
    testing::Values(DataCase{"<a>  x \r\n</a>", "  x \r\n"},
                    DataCase{"<a>   </a>", "   "},
                    DataCase{"<a></a>", ""},
                    DataCase{"<a/>", ""},
                    DataCase{"<a>text<b/></a>", ""},
                    DataCase{"<a>x<!-- c -->y</a>", "xy"},
                    DataCase{"<a> x <?pi?> y </a>", " x  y "},
                    DataCase{"<a><![CDATA[<b>&amp;</b>]]></a>", "<b>&amp;</b>"},
                    DataCase{"<a> <![CDATA[x]]>\r\n<!---->&lt;</a>", "x<"},
                    DataCase{"<a>1 &lt; 2<!---->&amp;</a>", "1 < 2&"},
                    // A "<" that starts no markup is text (after a parse error).
                    DataCase{"<a>1 < 2</a>", "1 < 2"},
                    DataCase{"<a> < <!--c--> </a>", " < "},
                    // Cut off by the end tag, as the parser saw them: text.
                    DataCase{"<a>x<</a>", "x<"},
                    DataCase{"<a>x<!-</a>", "x<!-"},
                    DataCase{"<a><![CDA</a>", "<![CDA"}));

TEST(XmlTextDocumentTest, ChildDataReadsTheChildPosition) {
  XmlTextDocument doc;
  ASSERT_TRUE(doc.SetText("<r><a>1</a><b>2</b></r>"));
  // No child position has been chosen yet, so there is nothing to read.
  EXPECT_EQ(doc.ChildData(), "");
  // At the document level with no main, main moves to "r" and the search runs over the children of
  // "r".
  ASSERT_TRUE(doc.NextChildElement("b"));
  EXPECT_EQ(doc.ChildData(), "2");
  // Main is now "r", which has child elements and so has no data.
  EXPECT_EQ(doc.Data(), "");
}

TEST(XmlTextDocumentTest, AttributeForms) {
  XmlTextDocument doc;
  // The quoted forms, spaces around "=", an unquoted value, a name with no value, a ">" inside
  // quotes and a prefixed name all have to be told apart in one start tag.
  ASSERT_TRUE(doc.SetText("<a one='1' two = \"2\" three=3 flag four=\"a>b\" x:y='5'/>"));
  EXPECT_EQ(doc.Attribute("one"), "");  // no main element yet
  ASSERT_TRUE(doc.NextElement());
  EXPECT_EQ(doc.Attribute("one"), "1");
  EXPECT_EQ(doc.Attribute("two"), "2");
  EXPECT_EQ(doc.Attribute("three"), "3");
  // An attribute written without a value reads as empty, the same as a missing one.
  EXPECT_EQ(doc.Attribute("flag"), "");
  EXPECT_EQ(doc.Attribute("four"), "a>b");
  EXPECT_EQ(doc.Attribute("x:y"), "5");
  EXPECT_EQ(doc.Attribute("ONE"), "");
  // Names must match whole; the prefix "on" of "one" does not match.
  EXPECT_EQ(doc.Attribute("on"), "");
  EXPECT_EQ(doc.Attribute(""), "");
}

// --- Navigation ----------------------------------------------------------------

TEST(XmlTextDocumentTest, NextElementSearchesForwardOnly) {
  XmlTextDocument doc;
  ASSERT_TRUE(doc.SetText("<r><a>1</a><b>2</b><a>3</a></r>"));
  ASSERT_TRUE(doc.NextElement("r"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.NextElement("b"));
  // The search only looks after main, and no second "b" follows.
  EXPECT_FALSE(doc.NextElement("b"));
  EXPECT_EQ(doc.Data(), "2");  // a failed search leaves main where it was
  ASSERT_TRUE(doc.NextElement("a"));
  EXPECT_EQ(doc.Data(), "3");
  // After the last "a" nothing is left to search.
  EXPECT_FALSE(doc.NextElement("b"));
  doc.Rewind();
  // After Rewind the search starts again from the first child, so "b" is found once more.
  ASSERT_TRUE(doc.NextElement("b"));
  EXPECT_EQ(doc.Data(), "2");
  doc.Rewind();
  ASSERT_TRUE(doc.NextElement());
  EXPECT_EQ(doc.Data(), "1");
  EXPECT_FALSE(doc.NextElement("A"));  // names are case-sensitive
}

TEST(XmlTextDocumentTest, NextChildElementMovesMainFirst) {
  XmlTextDocument doc;
  ASSERT_TRUE(doc.SetText("<r><a><x>1</x><y>2</y></a><b><x>3</x></b></r>"));
  // At document level main moves to the root.
  ASSERT_TRUE(doc.NextChildElement("a"));
  ASSERT_TRUE(doc.EnterElement());  // parent r, main a
  ASSERT_TRUE(doc.NextChildElement("y"));
  EXPECT_EQ(doc.ChildData(), "2");
  // Child searches also run forward only, and a failed search keeps the child position where it
  // was.
  EXPECT_FALSE(doc.NextChildElement("x"));  // x lies before the child position
  EXPECT_EQ(doc.ChildData(), "2");
  doc.Rewind();
  // Inside an element too: main moves to the parent's first element.
  ASSERT_TRUE(doc.NextChildElement("x"));
  EXPECT_EQ(doc.ChildData(), "1");
  // Moving main to "b" clears the child position, so ChildData is empty until the next child
  // search.
  ASSERT_TRUE(doc.NextElement("b"));
  EXPECT_EQ(doc.ChildData(), "");
  ASSERT_TRUE(doc.NextChildElement());
  EXPECT_EQ(doc.ChildData(), "3");
  doc.Rewind();
  EXPECT_FALSE(doc.NextChildElement("nothing"));
  EXPECT_FALSE(doc.EnterElement());  // the failed search left main none
}

TEST(XmlTextDocumentTest, EnterAndLeaveKeepThePositions) {
  XmlTextDocument doc;
  ASSERT_TRUE(doc.SetText("<r><a><x>1</x><y>2</y></a><b/></r>"));
  // Entering needs a main element, and leaving needs a parent other than the document.
  EXPECT_FALSE(doc.EnterElement());
  EXPECT_FALSE(doc.LeaveElement());
  ASSERT_TRUE(doc.NextElement());
  ASSERT_TRUE(doc.NextChildElement("a"));
  ASSERT_TRUE(doc.EnterElement());  // parent r, main a, child none
  ASSERT_TRUE(doc.NextChildElement("y"));
  ASSERT_TRUE(doc.EnterElement());  // parent a, main y
  EXPECT_EQ(doc.Data(), "2");
  // Leaving makes the element that was left the main element again, and its former main the child
  // position.
  ASSERT_TRUE(doc.LeaveElement());  // parent r, main a, child y
  EXPECT_EQ(doc.ChildData(), "2");
  ASSERT_TRUE(doc.LeaveElement());  // parent document, main r, child a
  ASSERT_TRUE(doc.NextChildElement("b"));
  // The parent is the document level, so there is nothing to leave.
  EXPECT_FALSE(doc.LeaveElement());
  // Entering makes the child position "b" the new main element, with "r" as parent.
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.EnterElement());  // into b, which is empty
  // "b" is an empty-element tag and has no elements to find.
  EXPECT_FALSE(doc.NextElement());
}

// --- Writing ----------------------------------------------------------------

TEST(XmlTextDocumentTest, BuildsTheListingHeadLineByLine) {
  XmlTextDocument doc;
  // The declaration alone holds no element, yet its text is kept, so later additions follow it.
  EXPECT_FALSE(doc.SetText("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"));
  EXPECT_EQ(doc.LastError(), "No root element");
  // With no main and no element, the new root goes after the existing text and is followed by CR
  // LF.
  ASSERT_TRUE(doc.AddElement("root"));
  ASSERT_TRUE(doc.EnterElement());
  // Inside "root" with no main, the new element goes before the parent's end tag, so "<root/>" is
  // first opened into a start tag and an end tag.
  ASSERT_TRUE(doc.AddElement("searchinfo"));
  // The integer overload comes through the using-declarations of the base class and writes its
  // value as decimal text.
  ASSERT_TRUE(doc.SetAttribute("count", 3));
  EXPECT_EQ(doc.Text(),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<root>\r\n"
            "<searchinfo count=\"3\"/>\r\n"
            "</root>\r\n");
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
}

// One edit applied to a parsed document; `main` names the main element to
// select first inside the root (none when empty), `enter` enters the root.
struct WriteCase {
  const char* before;
  bool enter;
  const char* main;
  // The name of the element to add.
  const char* name;
  // Its data, written escaped; the new element must read this value back.
  const char* data;
  // The whole text expected after the edit.
  const char* after;
};

class AddElementTest : public testing::TestWithParam<WriteCase> {};

TEST_P(AddElementTest, SplicesTheElementIn) {
  const WriteCase& c = GetParam();
  XmlTextDocument doc;
  // The result is ignored: the empty text is not well formed but can still be written to.
  doc.SetText(c.before);
  if (c.enter) {
    ASSERT_TRUE(doc.NextElement());
    ASSERT_TRUE(doc.EnterElement());
  }
  // An empty name means no main element is selected before the edit.
  if (*c.main) {
    ASSERT_TRUE(doc.NextElement(c.main));
  }
  ASSERT_TRUE(doc.AddElement(c.name, c.data));
  EXPECT_EQ(doc.Text(), c.after);
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
  EXPECT_EQ(doc.Data(), c.data);  // the new element is main
}

// After a main element, the new element skips any white space and goes in front of the next markup
// or text, as in "\t <!--c-->" and " x ". When only white space is left up to the end, it goes
// directly after main. With no main, it goes before the parent's end tag, or at the end of the
// text at the document level. Only "<", "&" and ">" are escaped in element data.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddElementTest,
    testing::Values(
        WriteCase{"", false, "", "r", "", "<r/>\r\n"},
        WriteCase{"<r/>", true, "", "a", "x", "<r>\r\n<a>x</a>\r\n</r>"},
        WriteCase{"<r />", true, "", "a", "", "<r >\r\n<a/>\r\n</r>"},
        WriteCase{"<r//>", true, "", "a", "", "<r/ >\r\n<a/>\r\n</r>"},
        WriteCase{"<r></r>", true, "", "a", "", "<r>\r\n<a/>\r\n</r>"},
        WriteCase{"<r>\r\n<a/>\r\n</r>", true, "", "b", "", "<r>\r\n<a/>\r\n<b/>\r\n</r>"},
        WriteCase{"<r>\r\n<a/>\r\n<c/>\r\n</r>", true, "a", "b", "2",
                  "<r>\r\n<a/>\r\n<b>2</b>\r\n<c/>\r\n</r>"},
        WriteCase{"<r><a/> x <c/></r>", true, "a", "b", "", "<r><a/><b/>\r\n x <c/></r>"},
        WriteCase{"<r>text</r>", true, "", "a", "", "<r>text<a/>\r\n</r>"},
        WriteCase{"<r><a/>\t <!--c--></r>", true, "a", "b", "", "<r><a/>\t <b/>\r\n<!--c--></r>"},
        // Only white space up to the end: no markup to go in front of.
        WriteCase{"<r/>\r\n", false, "r", "s", "", "<r/><s/>\r\n\r\n"},
        WriteCase{"<r/>\r\n", false, "", "s", "", "<r/>\r\n<s/>\r\n"},
        WriteCase{"<r/>", true, "", "a", "<&>\"'", "<r>\r\n<a>&lt;&amp;&gt;\"'</a>\r\n</r>"}));

TEST(XmlTextDocumentTest, AddElementIntegerAndNames) {
  XmlTextDocument doc;
  // With no main at the document level, the element is appended to the empty text.
  ASSERT_TRUE(doc.AddElement("n", -42));
  // Rewind clears main, so "z" is appended at the end of the text and not inserted after "n".
  doc.Rewind();
  ASSERT_TRUE(doc.AddElement("z", 0));
  EXPECT_EQ(doc.Text(), "<n>-42</n>\r\n<z>0</z>\r\n");
  // Names that are empty, that start with a digit, or that hold space or markup characters are
  // refused.
  for (const char* bad : {"", "1a", "a b", "a>", "a/", "a\"", "a'", "<a", "a=b"}) {
    EXPECT_FALSE(doc.AddElement(bad)) << bad;
  }
  // Refused names leave the text exactly as it was.
  EXPECT_EQ(doc.Text(), "<n>-42</n>\r\n<z>0</z>\r\n");
}

struct AttributeCase {
  const char* before;
  const char* name;
  const char* value;
  // The whole text expected after the edit.
  const char* after;
};

class SetAttributeTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(SetAttributeTest, WritesTheValueInDoubleQuotes) {
  const AttributeCase& c = GetParam();
  XmlTextDocument doc;
  doc.SetText(c.before);
  ASSERT_TRUE(doc.NextElement());
  ASSERT_TRUE(doc.SetAttribute(c.name, c.value));
  EXPECT_EQ(doc.Text(), c.after);
  // Reading the attribute back must undo the escaping that was written.
  EXPECT_EQ(doc.Attribute(c.name), c.value);
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
}

// A new attribute goes before the closing "/>" or ">", behind one added space, so "<a >" gets a
// second space. An existing value is replaced and requoted with double quotes, while the spacing
// around "=" stays. Unquoted values and names without a value are replaced too, and a double quote
// inside another attribute's single quotes does not throw the scan off.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetAttributeTest,
    testing::Values(
        AttributeCase{"<a/>", "v", "1", "<a v=\"1\"/>"},
        AttributeCase{"<a >x</a>", "v", "1", "<a  v=\"1\">x</a>"},
        AttributeCase{"<a/>", "v", "<&>'\"", "<a v=\"&lt;&amp;&gt;&apos;&quot;\"/>"},
        AttributeCase{"<a v='old' w=\"2\"/>", "v", "new", "<a v=\"new\" w=\"2\"/>"},
        AttributeCase{"<a v = \"old\"/>", "v", "", "<a v = \"\"/>"},
        AttributeCase{"<a v=old w=2/>", "w", "3", "<a v=old w=\"3\"/>"},
        AttributeCase{"<a flag w='1'/>", "flag", "on", "<a flag=\"on\" w='1'/>"},
        AttributeCase{"<a b='\"' v='x'/>", "v", "y", "<a b='\"' v=\"y\"/>"}));

TEST(XmlTextDocumentTest, SetAttributeTwiceLeavesOneAttribute) {
  XmlTextDocument doc;
  ASSERT_TRUE(doc.AddElement("a"));
  ASSERT_TRUE(doc.SetAttribute("v", "first"));
  ASSERT_TRUE(doc.SetAttribute("v", "second value"));
  ASSERT_TRUE(doc.SetAttribute("n", 12));
  ASSERT_TRUE(doc.SetAttribute("n", 7));
  // Setting the same name again replaces the value in place, so each attribute appears only once
  // and keeps its first position.
  EXPECT_EQ(doc.Text(), "<a v=\"second value\" n=\"7\"/>\r\n");
  // The empty name and a name with a space are refused.
  EXPECT_FALSE(doc.SetAttribute("", "x"));
  EXPECT_FALSE(doc.SetAttribute("a b", "x"));
  doc.Rewind();
  EXPECT_FALSE(doc.SetAttribute("v", "x"));  // no main element
}

TEST(XmlTextDocumentTest, EditsShiftEveryLaterElement) {
  XmlTextDocument doc;
  ASSERT_TRUE(doc.SetText("<r><a><x>1</x></a><b><y>2</y></b></r>"));
  ASSERT_TRUE(doc.NextElement());
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.NextElement("a"));
  // The attribute first grows the start tag of "a" by about 100 bytes.
  ASSERT_TRUE(doc.SetAttribute("long", std::string(100, 'z')));
  // The attribute then shrinks it by 99 bytes, so the later offsets move both ways.
  ASSERT_TRUE(doc.SetAttribute("long", "s"));
  // The new element goes directly after "a", in front of "b".
  ASSERT_TRUE(doc.AddElement("new", "n"));
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
  ASSERT_TRUE(doc.NextElement("b"));
  ASSERT_TRUE(doc.NextChildElement("y"));
  EXPECT_EQ(doc.ChildData(), "2");
  doc.Rewind();
  ASSERT_TRUE(doc.NextChildElement("x"));
  EXPECT_EQ(doc.ChildData(), "1");
  EXPECT_EQ(doc.Attribute("long"), "s");
  EXPECT_EQ(doc.Text(), "<r><a long=\"s\"><x>1</x></a><new>n</new>\r\n<b><y>2</y></b></r>");
}

TEST(XmlTextDocumentTest, EditsOfAnIllFormedDocumentKeepTheIndexSound) {
  XmlTextDocument doc;
  // Both "a" and "b" have no end tags and end at their start tags before "</r>" closes "r".
  EXPECT_FALSE(doc.SetText("<r><a><b></r>"));
  ASSERT_TRUE(doc.NextChildElement("a"));
  ASSERT_TRUE(doc.EnterElement());  // parent r, main a
  // Entering "a" makes an element that was ended without content the parent of the additions
  // below.
  ASSERT_TRUE(doc.EnterElement());  // parent a (ended without content)
  ASSERT_TRUE(doc.AddElement("c"));
  ASSERT_TRUE(doc.AddElement("d"));
  ASSERT_TRUE(doc.SetAttribute("k", "v"));
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
}

// --- Limits and hostile input ----------------------------------------------------

TEST(XmlTextDocumentTest, TextOverTheLimitIsRefused) {
  XmlTextDocument doc;
  doc.TEST_SetMaxTextSize(20);
  // The text is 23 bytes against a limit of 20, so it is refused and nothing of it is kept.
  EXPECT_FALSE(doc.SetText("<a>0123456789abcdef</a>"));
  EXPECT_EQ(doc.LastError(), "Document of 23 bytes is over the limit of 20 bytes");
  EXPECT_EQ(doc.Text(), "");
  EXPECT_FALSE(doc.NextElement());
  ASSERT_TRUE(doc.SetText("<a/>"));
  ASSERT_TRUE(doc.NextElement());
  // The result "<a k=\"12345\"/>" is exactly 14 bytes.
  ASSERT_TRUE(doc.SetAttribute("k", "12345"));  // 14 bytes
  // The replacement would take 14 - 5 + 12 = 21 bytes, which is over the limit of 20.
  EXPECT_FALSE(doc.SetAttribute("k", "123456789012"));
  // Adding "<bb/>\r\n" would take 14 + 7 = 21 bytes, which is also over the limit.
  EXPECT_FALSE(doc.AddElement("bb"));
  // Refused edits leave the text untouched.
  EXPECT_EQ(doc.Text(), "<a k=\"12345\"/>");
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
}

TEST(XmlTextDocumentTest, DeepNestingNeedsNoRecursion) {
  // A depth large enough that a parser or a navigator recursing once per level would exhaust the
  // stack.
  constexpr int kDepth = 500000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  XmlTextDocument doc;
  ASSERT_TRUE(doc.SetText(text));
  int depth = 0;
  while (doc.NextElement("a") && doc.EnterElement()) ++depth;
  EXPECT_EQ(depth, kDepth);
  // Leaving makes the innermost "a" main again, and its data is the single "x".
  ASSERT_TRUE(doc.LeaveElement());
  EXPECT_EQ(doc.Data(), "x");
}

TEST(XmlTextDocumentTest, MismatchesOnDeepNestingStayLinear) {
  // Every stray end tag and every unended element on a deep stack would cost
  // a walk of the stack if matched naively.
  constexpr int kCount = 200000;
  std::string text = "<r>";
  for (int i = 0; i < kCount; ++i) text += "<a>";
  // No "b" is open, so each of these is a stray end tag.
  for (int i = 0; i < kCount; ++i) text += "</b>";
  // "</r>" closes "r", so every unended "a" ends at its start tag and becomes a child of "r".
  text += "</r>";
  // These unended pairs become top-level siblings of "r", which produces the final verdict.
  for (int i = 0; i < kCount; ++i) text += "<c><d>";
  XmlTextDocument doc;
  EXPECT_FALSE(doc.SetText(text));
  EXPECT_EQ(doc.LastError(), "Root element has sibling");
  EXPECT_TRUE(doc.TEST_IndexIsConsistent());
  ASSERT_TRUE(doc.NextElement("r"));
  ASSERT_TRUE(doc.EnterElement());
  int children = 0;
  while (doc.NextElement("a")) ++children;
  EXPECT_EQ(children, kCount);
}

// --- Round trip ---------------------------------------------------------------

// Builds a random document with the writer, then checks that the text it
// wrote parses back to a document that answers every navigation the same.
class RoundTrip {
 public:
  // A fixed seed makes each run repeat exactly.
  explicit RoundTrip(uint32_t seed) : random_(seed) {}

  std::string Pick(const std::vector<std::string>& pool) {
    // The index is drawn uniformly over the whole pool, so the pool must not be empty.
    return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random_)];
  }
  int Roll(int sides) { return std::uniform_int_distribution<int>(0, sides - 1)(random_); }

  // The results of the calls are ignored because many random steps fail, such as entering with no
  // main.
  void Build(XmlTextDocument* doc) {
    doc->AddElement("root");
    doc->EnterElement();
    int depth = 0;
    for (int step = 0; step < 200; ++step) {
      switch (Roll(6)) {
        case 0:
        case 1: doc->AddElement(Pick(names_), Pick(values_)); break;
        case 2: doc->SetAttribute(Pick(names_), Pick(values_)); break;
        case 3:
          // depth counts only successful entries, so it tracks how far below "root" the parent
          // lies.
          if (doc->EnterElement()) ++depth;
          break;
        case 4:
          // Leaving is allowed only below "root", so every addition stays inside the single root
          // and the written text stays well formed.
          if (depth > 0 && doc->LeaveElement()) --depth;
          break;
        default:
          // A failed search leaves main at the end, so Rewind lets later searches and additions
          // start from the front again.
          if (!doc->NextElement(Roll(2) ? Pick(names_) : "")) doc->Rewind();
          break;
      }
    }
  }

  // Runs the same random navigation on both documents and compares answers.
  void Compare(XmlTextDocument* a, XmlTextDocument* b) {
    for (int step = 0; step < 400; ++step) {
      // About one name in three is empty, which searches for or reads any element.
      std::string name = Roll(3) ? Pick(names_) : "";
      switch (Roll(8)) {
        // ASSERT_EQ returns from Compare at the first difference; the step number shows where it
        // happened.
        case 0: ASSERT_EQ(a->NextElement(name), b->NextElement(name)) << step; break;
        case 1: ASSERT_EQ(a->NextChildElement(name), b->NextChildElement(name)) << step; break;
        case 2: ASSERT_EQ(a->EnterElement(), b->EnterElement()) << step; break;
        case 3: ASSERT_EQ(a->LeaveElement(), b->LeaveElement()) << step; break;
        case 4:
          a->Rewind();
          b->Rewind();
          break;
        case 5: ASSERT_EQ(a->Data(), b->Data()) << step; break;
        case 6: ASSERT_EQ(a->ChildData(), b->ChildData()) << step; break;
        default: ASSERT_EQ(a->Attribute(name), b->Attribute(name)) << step; break;
      }
    }
  }

 private:
  std::mt19937 random_;
  // Prefixed, multi-byte UTF-8 and underscore names must all survive a write and parse back.
  const std::vector<std::string> names_ = {"a", "b", "bookinfo", "x:y", "\xE4\xB8\xAD", "_"};
  // The values hold markup-like text, entity text, CR LF, a CDATA end marker and an embedded NUL
  // byte. The length-8 constructor keeps that NUL.
  const std::vector<std::string> values_ = {
      "", " ", "plain", "<&>\"'", "&amp;&#65;", "line\r\nbreak ", "\xE4\xB8\xAD\xE6\x96\x87",
      "]]>", "<!-- no -->", std::string("nul\0byte", 8)};
};

TEST(XmlTextDocumentTest, WrittenTextParsesBackToTheSameDocument) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    RoundTrip trip(seed);
    XmlTextDocument built;
    trip.Build(&built);
    ASSERT_TRUE(built.TEST_IndexIsConsistent());
    XmlTextDocument parsed;
    // Whatever the writer produced has to parse as well formed.
    ASSERT_TRUE(parsed.SetText(built.Text())) << parsed.LastError();
    // Both documents must start from the same position, so built climbs back to the document level
    // and then rewinds.
    while (built.LeaveElement()) {
    }
    built.Rewind();
    trip.Compare(&built, &parsed);
  }
}

}  // namespace
}  // namespace common
