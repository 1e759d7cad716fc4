// SPDX-License-Identifier: MIT
// Feeds any bytes to XmlTextDocument::SetText, walks the whole document, then
// applies a few navigation and editing steps drawn from the input's tail.
// Checks: the element index always agrees with the text; SetText succeeds
// exactly when there is no error text; and a well-formed document, once
// edited, parses back to a document that navigates the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/xml_text_document.h"

namespace {

using common::XmlTextDocument;

void Require(bool condition) {
  if (!condition) abort();
}

// Every element's data and attribute "a", in text order, with the nesting.
std::string Outline(XmlTextDocument* doc) {
  while (doc->LeaveElement()) {
  }
  doc->Rewind();
  std::string outline;
  size_t depth = 0;
  for (;;) {
    if (doc->NextElement()) {
      outline += "(" + doc->Data() + "|" + doc->Attribute("a") + "|" + doc->ChildData();
      Require(doc->EnterElement());
      ++depth;
    } else if (depth > 0) {
      Require(doc->LeaveElement());
      --depth;
      outline += ")";
    } else {
      return outline;
    }
  }
}

const char* const kNames[] = {"", "a", "b", "x:y", "\xC3\xA9", "1"};
const char* const kValues[] = {"", "v", "<&>\"'", " \r\n", "&amp;&#x4E2D;"};

template <typename T, size_t N>
const T& Pick(const T (&pool)[N], uint8_t byte) {
  return pool[byte % N];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<uint8_t> steps(input.ConsumeIntegralInRange<size_t>(0, 31));
  for (uint8_t& step : steps) step = input.ConsumeIntegral<uint8_t>();
  std::vector<uint8_t> arguments(steps.size());
  for (uint8_t& argument : arguments) argument = input.ConsumeIntegral<uint8_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();

  XmlTextDocument doc;
  const bool well_formed = doc.SetText(text);
  Require(doc.TEST_IndexIsConsistent());
  Require(well_formed == doc.LastError().empty());
  Require(doc.Text() == text);
  Outline(&doc);
  doc.Rewind();

  for (size_t i = 0; i < steps.size(); ++i) {
    const char* name = Pick(kNames, arguments[i]);
    const char* value = Pick(kValues, static_cast<uint8_t>(arguments[i] >> 4));
    switch (steps[i] % 11) {
      case 0: doc.NextElement(name); break;
      case 1: doc.NextChildElement(name); break;
      case 2: doc.EnterElement(); break;
      case 3: doc.LeaveElement(); break;
      case 4: doc.Rewind(); break;
      case 5: doc.Data(); break;
      case 6: doc.ChildData(); break;
      case 7: doc.Attribute(name); break;
      case 8: doc.AddElement(name, value); break;
      case 9: doc.SetAttribute(name, value); break;
      default: doc.AddElement(name, static_cast<int64_t>(arguments[i]) - 128); break;
    }
    Require(doc.TEST_IndexIsConsistent());
  }

  if (well_formed) {
    XmlTextDocument reparsed;
    reparsed.SetText(doc.Text());
    Require(reparsed.TEST_IndexIsConsistent());
    Require(Outline(&doc) == Outline(&reparsed));
  }
  return 0;
}
