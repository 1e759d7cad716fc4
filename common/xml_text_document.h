// SPDX-License-Identifier: MIT
// An XML document kept as one 8-bit text plus an index of element positions,
// built by a one-pass parser of our own. Bytes go in and come out unchanged
// (callers feed UTF-8); nothing is ever converted.
//
// Parsing never stops at a problem: LastError() keeps the first one found
// (with its byte offset), every element stays navigable, and mismatched end
// tags are repaired by ending the unmatched elements at their start tags.
// Editing splices the text in place and shifts the stored offsets; the
// writing layout puts each added element on a line of its own, ending in
// CR LF, and never indents.
//
// Parsing, navigation and appending at the end of a parent are linear in the
// bytes and elements involved, whatever the input; no step recurses on
// nesting depth. Texts are limited to 2 GiB - 1 bytes (32-bit offsets).
//
// Owned by one thread; not thread-safe.
#ifndef VELLUM_COMMON_XML_TEXT_DOCUMENT_H_
#define VELLUM_COMMON_XML_TEXT_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/xml_document.h"
#include "common/xml_element_index.h"

namespace common {

class XmlTextDocument : public XmlDocument {
 public:
  static constexpr size_t kMaxTextSize = 0x7FFFFFFF;

  XmlTextDocument();

  using XmlDocument::AddElement;
  using XmlDocument::SetAttribute;

  // Parses `text` into a new document. False when the text is not well
  // formed: a problem in the markup, no element at all ("No root element",
  // "Empty document") or more than one top-level element ("Root element has
  // sibling"). A text over the size limit leaves an empty document.
  bool SetText(std::string_view text) override;
  // The stored text including every edit.
  std::string Text() const override;

  // NextChildElement moves main to the parent's first element when main is
  // none, at any level.
  bool NextElement(std::string_view name = {}) override;
  bool NextChildElement(std::string_view name = {}) override;
  bool EnterElement() override;
  bool LeaveElement() override;
  void Rewind() override;

  // An element with child elements or written as an empty-element tag has no
  // data. Otherwise its content with entities replaced, nothing trimmed; when
  // the content holds comments, processing instructions or CDATA sections,
  // its text runs (white-space-only runs left out) and the CDATA contents as
  // written, joined.
  std::string Data() const override;
  std::string ChildData() const override;
  std::string Attribute(std::string_view name) const override;

  // Writes the value in double quotes with all five special characters
  // escaped, replacing an existing value of the same attribute. False also
  // when the edit would exceed the size limit.
  bool SetAttribute(std::string_view name, std::string_view value) override;
  // Writes "<name/>" or "<name>data</name>" (data escaped) plus CR LF after
  // main or before the parent's end tag; an empty-element parent is opened
  // into a start and an end tag. False also when the edit would exceed the
  // size limit.
  bool AddElement(std::string_view name, std::string_view data = {}) override;

  std::string LastError() const override { return error_; }

  // Lowers the size limit so that tests can reach it.
  void TEST_SetMaxTextSize(size_t max_size) { max_text_size_ = max_size; }
  // Checks that every record of the index agrees with the text: tags where
  // the records say, children inside their parents and in text order.
  bool TEST_IndexIsConsistent() const;

 private:
  class Parser;

  xml::ElementRecord& Record(uint32_t number) { return index_[number]; }
  const xml::ElementRecord& Record(uint32_t number) const { return index_[number]; }

  std::string_view NameOf(uint32_t element) const;
  bool HasName(uint32_t element, std::string_view name) const;
  // 0 also before anything was parsed or added.
  uint32_t FirstChild(uint32_t element) const;
  // The first of `first` and its following siblings named `name`, or 0.
  uint32_t FindSibling(uint32_t first, std::string_view name) const;
  std::string DataOf(uint32_t element) const;

  // Links a new record into `parent`'s children after `previous` (at the
  // front when `previous` is 0).
  uint32_t InsertRecord(uint32_t parent, uint32_t previous);
  // The record after `element` and its descendants in text order, or 0.
  uint32_t NextAfterSubtree(uint32_t element) const;
  // Replaces `removed` bytes at `pos` by `inserted`. Every record from `moved`
  // onwards in text order starts later, `container` and its ancestors grow.
  void Splice(size_t pos, size_t removed, std::string_view inserted, uint32_t container,
              uint32_t moved);
  bool FitsAfterEdit(size_t removed, size_t inserted) const;

  std::string text_;
  xml::ElementIndex index_;
  uint32_t parent_ = 0;
  uint32_t main_ = 0;
  uint32_t child_ = 0;
  std::string error_;
  size_t max_text_size_ = kMaxTextSize;
  std::string edit_;  // the text of the edit under way, kept to reuse its buffer
};

}  // namespace common

#endif  // VELLUM_COMMON_XML_TEXT_DOCUMENT_H_
