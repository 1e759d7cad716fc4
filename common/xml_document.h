// SPDX-License-Identifier: MIT
// One navigation model over an XML document, shared by the two back-ends:
// XmlTextDocument (our own parser and in-place writer over one 8-bit text) and
// XmlDomDocument (a DOM tree).
//
// A document has three positions, each naming one element or none:
//   parent - the element whose children are being walked; none is the
//            document level (the initial value);
//   main   - the current element among the parent's children;
//   child  - the current element among main's children.
// Searches move forward from the current position, so a caller that looks up
// several children by name in any order calls Rewind() between look-ups.
//
// Failures are reported by a false result or an empty string and leave the
// positions unchanged; nothing throws. A document belongs to one thread.
#ifndef VELLUM_COMMON_XML_DOCUMENT_H_
#define VELLUM_COMMON_XML_DOCUMENT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

class XmlDocument {
 public:
  virtual ~XmlDocument() = default;

  // Replaces the whole document by the parsed `text` and resets the positions.
  // True when the text is well formed; otherwise LastError() says why.
  virtual bool SetText(std::string_view text) = 0;
  // The whole document as text.
  virtual std::string Text() const = 0;

  // Moves main forward to the next of the parent's children named `name`
  // (any element when `name` is empty); clears child.
  virtual bool NextElement(std::string_view name = {}) = 0;
  // Moves child forward to the next of main's children named `name`. When
  // main is none it first moves to the parent's first element (see the
  // back-ends for where this is allowed).
  virtual bool NextChildElement(std::string_view name = {}) = 0;
  // parent := main, main := child, child := none. REQUIRES: a main element.
  virtual bool EnterElement() = 0;
  // child := main, main := parent, parent := its parent. False at document level.
  virtual bool LeaveElement() = 0;
  // Clears main and child, keeping the parent.
  virtual void Rewind() = 0;

  // Text content of the main (child) element; empty when there is none.
  virtual std::string Data() const = 0;
  virtual std::string ChildData() const = 0;
  // Value of main's attribute `name` with entities replaced; empty when absent.
  virtual std::string Attribute(std::string_view name) const = 0;

  // Sets an attribute on the main element. False when there is no main
  // element or the name is not a valid attribute name.
  virtual bool SetAttribute(std::string_view name, std::string_view value) = 0;
  bool SetAttribute(std::string_view name, int64_t value) {
    return SetAttribute(name, std::string_view(std::to_string(value)));
  }

  // Adds an element after main (at the end of the parent's children when main
  // is none) holding `data` as text, and makes it main. False when the name is
  // not a valid element name.
  virtual bool AddElement(std::string_view name, std::string_view data = {}) = 0;
  bool AddElement(std::string_view name, int64_t data) {
    return AddElement(name, std::string_view(std::to_string(data)));
  }

  // The reason the last SetText failed, or empty.
  virtual std::string LastError() const = 0;
};

}  // namespace common

#endif  // VELLUM_COMMON_XML_DOCUMENT_H_
