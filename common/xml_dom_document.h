// SPDX-License-Identifier: MIT
// An XML document kept as a DOM tree, for the profile files, the store's
// answers, the download list and book container headers.
//
// Every string crosses the interface in the document's text mode: a new
// document is in system-code-page mode (see platform/code_page.h); SetText
// switches it to UTF-8 mode for the rest of its life. Strings passed in are
// converted from the mode's encoding, strings handed out (data, attribute
// values, serialised text) are converted to it; a string that does not
// convert makes the operation fail.
//
// Untrusted input is safe to load: the parser never reads a document type
// declaration's entities or any external resource, so an undeclared entity
// reference simply stays text.
//
// Owned by one thread; not thread-safe.
#ifndef VELLUM_COMMON_XML_DOM_DOCUMENT_H_
#define VELLUM_COMMON_XML_DOM_DOCUMENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/xml_document.h"

namespace common {

class XmlDomDocument : public XmlDocument {
 public:
  XmlDomDocument();
  ~XmlDomDocument() override;
  XmlDomDocument(const XmlDomDocument&) = delete;
  XmlDomDocument& operator=(const XmlDomDocument&) = delete;

  using XmlDocument::AddElement;
  using XmlDocument::SetAttribute;

  // Loads a UTF-8 text and enters UTF-8 mode. On failure the parser's reason
  // and CR LF are appended to the error text, the document is empty and the
  // positions are cleared. An empty text gives a new empty document and false
  // without a reason. More than one top-level element is refused.
  bool SetText(std::string_view text) override;
  // As SetText, for a text in the system code page; the mode stays as it was.
  bool SetTextLocal(std::string_view text);

  // The serialised document, without indentation.
  std::string Text() const override;
  // The serialised main element alone; empty when there is none.
  std::string ElementText() const;

  // NextChildElement moves main to the root first only at document level;
  // inside an element with no main element it returns false.
  bool NextElement(std::string_view name = {}) override;
  bool NextChildElement(std::string_view name = {}) override;
  bool EnterElement() override;
  bool LeaveElement() override;
  void Rewind() override;

  // All text and CDATA inside the element joined, for an element with child
  // nodes; empty otherwise.
  std::string Data() const override;
  std::string ChildData() const override;
  std::string Attribute(std::string_view name) const override;

  bool SetAttribute(std::string_view name, std::string_view value) override;
  bool AddElement(std::string_view name, std::string_view data = {}) override;
  // Adds an element inside main after the child position (at the end when
  // child is none) and makes it the child. False when there is no main element.
  bool AddChildElement(std::string_view name, std::string_view data = {});
  bool AddChildElement(std::string_view name, int64_t data) {
    return AddChildElement(name, std::string_view(std::to_string(data)));
  }
  // Replaces main's content by one text node holding `text`.
  bool SetData(std::string_view text);
  // Removes main; main moves to the node before it (none if it was first).
  bool RemoveElement();
  // Removes the child; the child position moves to the node before it.
  bool RemoveChildElement();

  std::string LastError() const override { return error_; }

 private:
  struct Dom;

  bool Load(std::string_view utf8);
  // Conversions between the text mode's encoding and the DOM's UTF-8.
  bool ToDom(std::string_view text, std::string* utf8) const;
  std::string FromDom(std::string_view utf8) const;

  std::unique_ptr<Dom> dom_;
  bool utf8_mode_ = false;
  std::string error_;
};

}  // namespace common

#endif  // VELLUM_COMMON_XML_DOM_DOCUMENT_H_
