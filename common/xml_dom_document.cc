// SPDX-License-Identifier: MIT
#include "common/xml_dom_document.h"

#include <pugixml.hpp>

#include "common/codecs.h"
#include "common/xml_markup.h"

namespace common {
namespace {

// Comments, processing instructions and the XML declaration are kept so that
// they survive serialisation. A document type declaration is skipped: its
// entities are never expanded, and nothing external is ever read.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;
// format_raw writes no indentation or line breaks, and format_no_declaration keeps the writer from
// adding a declaration of its own; a declaration kept from the parsed text is still written as a
// node.
constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;

class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
  std::string out;
};

bool IsElement(pugi::xml_node node) { return node.type() == pugi::node_element; }

// The first element from `node` on among its siblings named `name` (any
// element when `name` is empty).
pugi::xml_node FindSibling(pugi::xml_node node, std::string_view name) {
  for (; node; node = node.next_sibling()) {
    if (IsElement(node) && (name.empty() || name == node.name())) return node;
  }
  return {};
}

std::string TextInside(pugi::xml_node element) {
  std::string out;
  if (!IsElement(element)) return out;
  for (pugi::xml_node n = element.first_child(); n;) {
    // The walk visits every descendant in document order, so text inside nested elements is joined
    // too, e.g. <a>x<b>y</b>z</a> gives "xyz".
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != element && !n.next_sibling()) n = n.parent();
    n = n == element ? pugi::xml_node() : n.next_sibling();
  }
  return out;
}

}  // namespace

struct XmlDomDocument::Dom {
  pugi::xml_document document;
  // The document node stands for the document level; it is declared before parent, so it is built
  // before parent copies it.
  pugi::xml_node parent = document;
  pugi::xml_node main;
  pugi::xml_node child;
};

XmlDomDocument::XmlDomDocument() : dom_(std::make_unique<Dom>()) {}
// Defined here because Dom is complete only in this file, which unique_ptr's deleter needs.
XmlDomDocument::~XmlDomDocument() = default;

bool XmlDomDocument::SetText(std::string_view text) {
  // The mode switches before loading, so it stays UTF-8 even when the load fails.
  utf8_mode_ = true;
  return Load(text);
}

bool XmlDomDocument::SetTextLocal(std::string_view text) {
  std::string utf8 = AnsiToUtf8(text);
  // An empty conversion of a non-empty text is taken as a failed conversion; the document is still
  // cleared before the reason is added.
  if (utf8.empty() && !text.empty()) {
    Load({});
    error_ += "Text is not in the system code page\r\n";
    return false;
  }
  return Load(utf8);
}

bool XmlDomDocument::Load(std::string_view utf8) {
  Dom& dom = *dom_;
  // The positions are cleared before parsing so that they never point into the old tree, whether
  // the load succeeds or fails.
  dom.document.reset();
  dom.parent = dom.document;
  dom.main = dom.child = pugi::xml_node();
  if (utf8.empty()) return false;
  pugi::xml_parse_result result =
      dom.document.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
  std::string reason;
  if (!result) {
    reason = std::string(result.description()) + " at offset " + std::to_string(result.offset);
  } else {
    int top_level = 0;
    for (pugi::xml_node n = dom.document.first_child(); n; n = n.next_sibling()) {
      top_level += IsElement(n);
    }
    // Top-level elements are counted apart from the parse result, so a text with two roots is
    // refused even when it parses.
    if (top_level > 1) reason = "More than one top-level element";
  }
  if (reason.empty()) return true;
  dom.document.reset();
  error_ += reason + "\r\n";
  return false;
}

bool XmlDomDocument::ToDom(std::string_view text, std::string* utf8) const {
  if (utf8_mode_) {
    utf8->assign(text);
    return true;
  }
  *utf8 = AnsiToUtf8(text);
  // In code-page mode an empty result from a non-empty text counts as a conversion failure.
  return !utf8->empty() || text.empty();
}

std::string XmlDomDocument::FromDom(std::string_view utf8) const {
  return utf8_mode_ ? std::string(utf8) : Utf8ToAnsi(utf8);
}

std::string XmlDomDocument::Text() const {
  StringWriter writer;
  dom_->document.save(writer, "", kFormat, pugi::encoding_utf8);
  return FromDom(writer.out);
}

std::string XmlDomDocument::ElementText() const {
  if (!dom_->main) return {};
  StringWriter writer;
  dom_->main.print(writer, "", kFormat, pugi::encoding_utf8);
  return FromDom(writer.out);
}

bool XmlDomDocument::NextElement(std::string_view name) {
  Dom& dom = *dom_;
  std::string wanted;
  if (!ToDom(name, &wanted)) return false;
  pugi::xml_node found =
      FindSibling(dom.main ? dom.main.next_sibling() : dom.parent.first_child(), wanted);
  if (!found) return false;
  dom.main = found;
  dom.child = pugi::xml_node();
  return true;
}

bool XmlDomDocument::NextChildElement(std::string_view name) {
  Dom& dom = *dom_;
  std::string wanted;
  if (!ToDom(name, &wanted)) return false;
  pugi::xml_node main = dom.main;
  if (!main) {
    if (dom.parent != dom.document) return false;
    main = FindSibling(dom.document.first_child(), {});
    if (!main) return false;
  }
  pugi::xml_node found =
      FindSibling(dom.main && dom.child ? dom.child.next_sibling() : main.first_child(), wanted);
  if (!found) return false;
  dom.child = found;
  // main and parent are taken from the found node, so in the document-level case main becomes the
  // root and parent stays the document node.
  dom.main = found.parent();
  dom.parent = dom.main.parent();
  return true;
}

bool XmlDomDocument::EnterElement() {
  Dom& dom = *dom_;
  if (!dom.main) return false;
  dom.parent = dom.main;
  // When child is none, main becomes none, so the next NextElement starts at the entered element's
  // first child.
  dom.main = dom.child;
  dom.child = pugi::xml_node();
  return true;
}

bool XmlDomDocument::LeaveElement() {
  Dom& dom = *dom_;
  if (dom.parent == dom.document || !dom.parent.parent()) return false;
  dom.child = dom.main;
  dom.main = dom.parent;
  dom.parent = dom.parent.parent();
  return true;
}

void XmlDomDocument::Rewind() { dom_->main = dom_->child = pugi::xml_node(); }

std::string XmlDomDocument::Data() const { return FromDom(TextInside(dom_->main)); }
std::string XmlDomDocument::ChildData() const { return FromDom(TextInside(dom_->child)); }

std::string XmlDomDocument::Attribute(std::string_view name) const {
  std::string wanted;
  if (!IsElement(dom_->main) || !ToDom(name, &wanted)) return {};
  return FromDom(dom_->main.attribute(wanted.c_str()).value());
}

bool XmlDomDocument::SetAttribute(std::string_view name, std::string_view value) {
  pugi::xml_node main = dom_->main;
  std::string dom_name, dom_value;
  if (!IsElement(main) || !ToDom(name, &dom_name) || !xml::IsXmlName(dom_name) ||
      !ToDom(value, &dom_value)) {
    return false;
  }
  pugi::xml_attribute attribute = main.attribute(dom_name.c_str());
  // An existing attribute of that name is overwritten; only a missing one is appended.
  if (!attribute) attribute = main.append_attribute(dom_name.c_str());
  return attribute && attribute.set_value(dom_value.data(), dom_value.size());
}

bool XmlDomDocument::AddElement(std::string_view name, std::string_view data) {
  Dom& dom = *dom_;
  std::string dom_name, dom_data;
  if (!ToDom(name, &dom_name) || !xml::IsXmlName(dom_name) || !ToDom(data, &dom_data)) {
    return false;
  }
  pugi::xml_node added = dom.main ? dom.parent.insert_child_after(pugi::node_element, dom.main)
                                  : dom.parent.append_child(pugi::node_element);
  if (!added) return false;
  added.set_name(dom_name.c_str());
  // Empty data adds no text node, so the new element is written as an empty element.
  if (!dom_data.empty()) {
    added.append_child(pugi::node_pcdata).set_value(dom_data.data(), dom_data.size());
  }
  dom.main = added;
  dom.child = pugi::xml_node();
  return true;
}

bool XmlDomDocument::AddChildElement(std::string_view name, std::string_view data) {
  Dom& dom = *dom_;
  std::string dom_name, dom_data;
  if (!IsElement(dom.main) || !ToDom(name, &dom_name) || !xml::IsXmlName(dom_name) ||
      !ToDom(data, &dom_data)) {
    return false;
  }
  pugi::xml_node added = dom.child ? dom.main.insert_child_after(pugi::node_element, dom.child)
                                   : dom.main.append_child(pugi::node_element);
  if (!added) return false;
  added.set_name(dom_name.c_str());
  if (!dom_data.empty()) {
    added.append_child(pugi::node_pcdata).set_value(dom_data.data(), dom_data.size());
  }
  dom.child = added;
  return true;
}

bool XmlDomDocument::SetData(std::string_view text) {
  pugi::xml_node main = dom_->main;
  std::string dom_text;
  if (!IsElement(main) || !ToDom(text, &dom_text)) return false;
  while (main.first_child()) main.remove_child(main.first_child());
  return main.append_child(pugi::node_pcdata).set_value(dom_text.data(), dom_text.size());
}

bool XmlDomDocument::RemoveElement() {
  Dom& dom = *dom_;
  if (!dom.main) return false;
  // Keeping the previous sibling (possibly a text or comment node) as main lets the next
  // NextElement resume just after the removed element; if it was first, main becomes none and the
  // search restarts at the parent's first child.
  pugi::xml_node before = dom.main.previous_sibling();
  if (!dom.main.parent().remove_child(dom.main)) return false;
  dom.main = before;
  dom.child = pugi::xml_node();
  return true;
}

bool XmlDomDocument::RemoveChildElement() {
  Dom& dom = *dom_;
  if (!dom.child) return false;
  pugi::xml_node before = dom.child.previous_sibling();
  if (!dom.child.parent().remove_child(dom.child)) return false;
  // As in RemoveElement, NextChildElement then resumes just after the removed node.
  dom.child = before;
  return true;
}

}  // namespace common
