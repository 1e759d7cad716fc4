// SPDX-License-Identifier: MIT
#include "common/xml_text_document.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/xml_markup.h"

namespace common {

using xml::ElementRecord;
using xml::Markup;
using xml::MarkupKind;

namespace {

std::string Offset(size_t offset) { return std::to_string(offset); }

// Where one attribute of a start tag lies in the text.
struct AttributeSpan {
  size_t name_end;
  bool has_value;
  size_t value_begin, value_end;      // the value without its quotes
  size_t replace_begin, replace_end;  // the value with its quotes
};

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Walks the attributes of the start tag of `element` for `name`. A quote
// always opens a quoted run up to the same quote, as in the parser's scan of
// the tag, so that editing a value never disturbs where the tag ends.
std::optional<AttributeSpan> FindAttribute(std::string_view text, const ElementRecord& element,
                                           std::string_view name) {
  size_t p = element.start + 1 + xml::NameLength(text, element.start + 1);
  const size_t end = element.start + element.start_tag_length - (element.empty_element_tag ? 2 : 1);
  // Moves p past the quoted run that starts at p; returns where its closing
  // quote is (`end` when none is).
  auto skip_quoted = [&] {
    const void* close = memchr(text.data() + p + 1, text[p], end - p - 1);
    size_t at = close ? static_cast<size_t>(static_cast<const char*>(close) - text.data()) : end;
    p = close ? at + 1 : end;
    return at;
  };
  auto skip_space = [&] {
    while (p < end && xml::IsSpace(text[p])) ++p;
  };
  while (p < end) {
    char c = text[p];
    if (xml::IsSpace(c) || c == '=') {
      ++p;
      continue;
    }
    if (IsQuote(c)) {
      skip_quoted();
      continue;
    }
    size_t name_begin = p;
    while (p < end && !xml::IsSpace(text[p]) && text[p] != '=' && !IsQuote(text[p])) ++p;
    AttributeSpan span{p, false, p, p, p, p};
    skip_space();
    if (p < end && text[p] == '=') {
      ++p;
      skip_space();
      span.has_value = true;
      span.replace_begin = p;
      if (p < end && IsQuote(text[p])) {
        span.value_begin = p + 1;
        span.value_end = skip_quoted();
      } else {
        span.value_begin = p;
        while (p < end && !xml::IsSpace(text[p]) && !IsQuote(text[p])) ++p;
        span.value_end = p;
      }
      span.replace_end = p;
    }
    if (text.substr(name_begin, span.name_end - name_begin) == name) return span;
  }
  return std::nullopt;
}

// The text of the content [begin, end) of a complete element: entities
// replaced, nothing trimmed; with comments, processing instructions or CDATA
// sections inside, the text runs that are not white space only plus the
// CDATA contents as written. Markup is scanned in the whole text, as the
// parser saw it, so that a construct cut off by the end tag reads the same.
std::string ContentText(std::string_view text, size_t begin, size_t end) {
  std::string_view content = text.substr(begin, end - begin);
  std::string out;
  bool markup = false;
  size_t run = 0;
  for (size_t lt = content.find('<'); lt != std::string_view::npos; lt = content.find('<', lt)) {
    Markup m = xml::ScanMarkup(text, begin + lt);
    if (m.kind == MarkupKind::kIncorrect) {
      ++lt;  // a "<" that starts nothing is text
      continue;
    }
    markup = true;
    size_t markup_end = std::min(m.end, end) - begin;
    std::string_view piece = content.substr(run, lt - run);
    if (!xml::IsSpaceOnly(piece)) xml::AppendDecoded(piece, &out);
    if (m.kind == MarkupKind::kCData && m.end <= end) {
      out.append(content.substr(lt + 9, markup_end - 3 - (lt + 9)));
    }
    run = lt = markup_end;
  }
  if (!markup) {
    xml::AppendDecoded(content, &out);
    return out;
  }
  std::string_view tail = content.substr(run);
  if (!xml::IsSpaceOnly(tail)) xml::AppendDecoded(tail, &out);
  return out;
}

}  // namespace

// One pass over the text: tokens in, element records out. Open elements are
// kept on an explicit stack, so nesting depth costs memory, never recursion.
// While an element is open the stack holds its last child; the circular link
// from its first child to its last is made when it ends.
class XmlTextDocument::Parser {
 public:
  explicit Parser(XmlTextDocument* doc) : doc_(*doc), text_(doc->text_) { open_.reserve(32); }

  bool Run() {
    const size_t n = text_.size();
    const char* const s = text_.data();
    doc_.index_.Reset(n / 64 + 8);
    doc_.Record(0).length = static_cast<uint32_t>(n);
    size_t p = 0;
    while (p < n) {
      // Text between tags is mostly short: look at a few bytes before memchr.
      if (s[p] != '<') {
        size_t stop = std::min(n, p + 16);
        while (++p < stop && s[p] != '<') {
        }
        if (p == stop) {
          const void* lt = memchr(s + p, '<', n - p);
          if (!lt) break;
          p = static_cast<size_t>(static_cast<const char*>(lt) - s);
        }
      }
      if (p + 1 < n && xml::IsNameStart(s[p + 1])) {
        Markup m = xml::ScanStartTag(text_, p);
        if (m.kind != MarkupKind::kUnterminated) {
          AddElement(p, m);
          p = m.end;
          continue;
        }
      } else if (p + 1 < n && s[p + 1] == '/') {
        // Most end tags close the innermost element: compare with its name
        // instead of scanning the name first.
        if (size_t end = EndOfInnermostEndTag(p); end != 0) {
          Complete(p, end);
          p = end;
          continue;
        }
        Markup m = xml::ScanEndTag(text_, p);
        if (m.kind != MarkupKind::kUnterminated) {
          Close(p, m);
          p = m.end;
          continue;
        }
      }
      Markup m = xml::ScanMarkup(text_, p);
      if (m.kind == MarkupKind::kIncorrect) {
        Fail([&] { return std::string("Incorrect ") + m.problem + " at offset " + Offset(p); });
      } else if (m.kind == MarkupKind::kUnterminated) {
        Fail([&] { return m.problem + std::string(" at offset ") + Offset(p) + " unterminated"; });
      }
      p = m.end;
    }
    if (!open_.empty()) {
      const Open& innermost = open_.back();
      Fail([&] {
        return "Element '" + std::string(NameOf(innermost)) + "' at offset " +
               Offset(innermost.name - 1) + " not ended";
      });
      EndUnmatched(0);
    }
    LinkLastChild(0, document_last_child_);
    return Finish();
  }

 private:
  struct Open {
    uint32_t element;
    uint32_t name;  // offset of the tag name
    uint32_t name_length;
    uint32_t last_child;
  };

  std::string_view NameOf(const Open& open) const {
    return text_.substr(open.name, open.name_length);
  }

  // Keeps the first problem only; `message` builds its text.
  template <typename Message>
  void Fail(Message message) {
    if (!ill_formed_) doc_.error_ = message();
    ill_formed_ = true;
  }

  uint32_t& LastChildOfInnermost() {
    return open_.empty() ? document_last_child_ : open_.back().last_child;
  }

  void AddElement(size_t pos, const Markup& m) {
    const uint32_t parent = open_.empty() ? 0 : open_.back().element;
    uint32_t& last = LastChildOfInnermost();
    const uint32_t element = doc_.index_.Append();
    const uint32_t start_tag_length = static_cast<uint32_t>(m.end - pos);
    const bool empty = m.kind == MarkupKind::kEmptyElementTag;
    doc_.Record(element) = ElementRecord{static_cast<uint32_t>(pos), start_tag_length,
                                         start_tag_length, 0, parent, 0, 0, last, empty};
    if (last == 0) {
      doc_.Record(parent).first_child = element;
    } else {
      doc_.Record(last).next_sibling = element;
    }
    last = element;
    if (empty) return;
    open_.push_back(Open{element, static_cast<uint32_t>(m.name_begin),
                         static_cast<uint32_t>(m.name_end - m.name_begin), 0});
    if (counting_names_) ++open_names_[NameOf(open_.back())];
  }

  // One past the end tag at `pos` when it names the innermost open element
  // (exactly what ScanEndTag and a name comparison would find); else 0.
  size_t EndOfInnermostEndTag(size_t pos) const {
    if (open_.empty()) return 0;
    const Open& open = open_.back();
    const char* s = text_.data();
    const size_t after = pos + 2 + open.name_length;
    if (after >= text_.size()) return 0;
    for (uint32_t i = 0; i < open.name_length; ++i) {
      if (s[pos + 2 + i] != s[open.name + i]) return 0;
    }
    if (xml::IsNameChar(s[after])) return 0;
    size_t close = s[after] == '>' ? after : text_.find('>', after);
    return close == std::string_view::npos ? 0 : close + 1;
  }

  void Close(size_t pos, const Markup& m) {
    std::string_view name = text_.substr(m.name_begin, m.name_end - m.name_begin);
    if (!open_.empty() && NameOf(open_.back()) == name) {
      Complete(pos, m.end);
      return;
    }
    // A mismatch: from now on count the open elements by name, so that an
    // end tag matching none of them is found without walking the stack.
    if (!counting_names_) {
      for (const Open& open : open_) ++open_names_[NameOf(open)];
      counting_names_ = true;
    }
    auto found = open_names_.find(name);
    if (found == open_names_.end() || found->second == 0) {
      Fail([&] {
        return "No start tag for end tag '" + std::string(name) + "' at offset " + Offset(pos);
      });
      return;
    }
    size_t match = open_.size() - 1;
    while (NameOf(open_[match]) != name) --match;
    const Open& innermost = open_.back();
    Fail([&] {
      return "End tag '" + std::string(name) + "' at offset " + Offset(pos + 1) +
             " does not match start tag '" + std::string(NameOf(innermost)) + "' at offset " +
             Offset(innermost.name - 1);
    });
    EndUnmatched(match + 1);
    Complete(pos, m.end);
  }

  // The innermost open element ends with the end tag [pos, end).
  void Complete(size_t pos, size_t end) {
    const Open& open = open_.back();
    ElementRecord& record = doc_.Record(open.element);
    record.length = static_cast<uint32_t>(end - record.start);
    record.end_tag_length = static_cast<uint32_t>(end - pos);
    LinkLastChild(open.element, open.last_child);
    Pop();
  }

  void LinkLastChild(uint32_t element, uint32_t last_child) {
    if (last_child != 0) doc_.Record(doc_.Record(element).first_child).prev_sibling = last_child;
  }

  void Pop() {
    if (counting_names_) --open_names_[NameOf(open_.back())];
    open_.pop_back();
  }

  // Ends open_[from..] at their start tags, without content. The children of
  // each become its following siblings, so they all end up, in text order,
  // among the children of the element that stays open (or of the document).
  // Each record moves at most once per parse: it lands under an element that
  // ends now or under the document.
  void EndUnmatched(size_t from) {
    const uint32_t outer = from == 0 ? 0 : open_[from - 1].element;
    uint32_t& outer_last = from == 0 ? document_last_child_ : open_[from - 1].last_child;
    for (size_t i = from; i < open_.size(); ++i) {
      const uint32_t element = open_[i].element;
      const uint32_t first = doc_.Record(element).first_child;
      if (first == 0) continue;
      for (uint32_t kid = first; kid != 0; kid = doc_.Record(kid).next_sibling) {
        doc_.Record(kid).parent = outer;
      }
      // `element` was the last child of `outer`; its children follow it.
      doc_.Record(element).first_child = 0;
      doc_.Record(element).next_sibling = first;
      doc_.Record(first).prev_sibling = element;
      outer_last = open_[i].last_child;
    }
    while (open_.size() > from) Pop();
  }

  bool Finish() {
    int top_level = 0;
    for (uint32_t e = doc_.Record(0).first_child; e != 0 && top_level < 2;
         e = doc_.Record(e).next_sibling) {
      ++top_level;
    }
    if (text_.empty()) {
      doc_.error_ = "Empty document";
    } else if (top_level == 0) {
      doc_.error_ = "No root element";
    } else if (top_level > 1) {
      doc_.error_ = "Root element has sibling";
    }
    return !ill_formed_ && top_level == 1;
  }

  XmlTextDocument& doc_;
  std::string_view text_;
  std::vector<Open> open_;
  uint32_t document_last_child_ = 0;
  std::unordered_map<std::string_view, uint32_t> open_names_;
  bool counting_names_ = false;
  bool ill_formed_ = false;
};

// The index stays unallocated until a text is parsed or an element added.
XmlTextDocument::XmlTextDocument() = default;

bool XmlTextDocument::SetText(std::string_view text) {
  parent_ = main_ = child_ = 0;
  error_.clear();
  if (text.size() > max_text_size_) {
    text_.clear();
    index_.Reset(8);
    error_ = "Document of " + std::to_string(text.size()) + " bytes is over the limit of " +
             std::to_string(max_text_size_) + " bytes";
    return false;
  }
  text_.assign(text);
  return Parser(this).Run();
}

std::string XmlTextDocument::Text() const { return text_; }

std::string_view XmlTextDocument::NameOf(uint32_t element) const {
  if (element == 0) return {};
  size_t begin = Record(element).start + 1;
  return std::string_view(text_).substr(begin, xml::NameLength(text_, begin));
}

bool XmlTextDocument::HasName(uint32_t element, std::string_view name) const {
  return NameOf(element) == name;
}

uint32_t XmlTextDocument::FirstChild(uint32_t element) const {
  return index_.size() == 0 ? 0 : Record(element).first_child;
}

uint32_t XmlTextDocument::FindSibling(uint32_t first, std::string_view name) const {
  for (uint32_t e = first; e != 0; e = Record(e).next_sibling) {
    if (name.empty() || HasName(e, name)) return e;
  }
  return 0;
}

bool XmlTextDocument::NextElement(std::string_view name) {
  uint32_t first = main_ ? Record(main_).next_sibling : FirstChild(parent_);
  uint32_t found = FindSibling(first, name);
  if (found == 0) return false;
  main_ = found;
  child_ = 0;
  return true;
}

bool XmlTextDocument::NextChildElement(std::string_view name) {
  uint32_t main = main_ ? main_ : FirstChild(parent_);
  if (main == 0) return false;
  uint32_t first = main_ && child_ ? Record(child_).next_sibling : Record(main).first_child;
  uint32_t found = FindSibling(first, name);
  if (found == 0) return false;
  main_ = main;
  child_ = found;
  return true;
}

bool XmlTextDocument::EnterElement() {
  if (main_ == 0) return false;
  parent_ = main_;
  main_ = child_;
  child_ = 0;
  return true;
}

bool XmlTextDocument::LeaveElement() {
  if (parent_ == 0) return false;
  child_ = main_;
  main_ = parent_;
  parent_ = Record(parent_).parent;
  return true;
}

void XmlTextDocument::Rewind() { main_ = child_ = 0; }

std::string XmlTextDocument::DataOf(uint32_t element) const {
  if (element == 0) return {};
  const ElementRecord& record = Record(element);
  if (record.first_child != 0 || record.empty_element_tag) return {};
  return ContentText(text_, record.content_begin(), record.content_end());
}

std::string XmlTextDocument::Data() const { return DataOf(main_); }
std::string XmlTextDocument::ChildData() const { return DataOf(child_); }

std::string XmlTextDocument::Attribute(std::string_view name) const {
  if (main_ == 0 || name.empty()) return {};
  auto span = FindAttribute(text_, Record(main_), name);
  if (!span || !span->has_value) return {};
  std::string value;
  xml::AppendDecoded(std::string_view(text_).substr(span->value_begin,
                                                    span->value_end - span->value_begin),
                     &value);
  return value;
}

bool XmlTextDocument::SetAttribute(std::string_view name, std::string_view value) {
  if (main_ == 0 || !xml::IsXmlName(name)) return false;
  const ElementRecord& element = Record(main_);
  size_t pos, removed = 0;
  std::string& inserted = edit_;
  inserted.clear();
  if (auto span = FindAttribute(text_, element, name)) {
    if (span->has_value) {
      pos = span->replace_begin;
      removed = span->replace_end - span->replace_begin;
    } else {
      pos = span->name_end;
      inserted += '=';
    }
  } else {
    pos = element.start + element.start_tag_length - (element.empty_element_tag ? 2 : 1);
    inserted.append(" ").append(name).append("=");
  }
  inserted += '"';
  xml::AppendEscapedAttribute(value, &inserted);
  inserted += '"';
  if (!FitsAfterEdit(removed, inserted.size())) return false;
  uint32_t moved = element.first_child ? element.first_child : NextAfterSubtree(main_);
  Splice(pos, removed, inserted, main_, moved);
  Record(main_).start_tag_length += static_cast<uint32_t>(inserted.size() - removed);
  return true;
}

bool XmlTextDocument::AddElement(std::string_view name, std::string_view data) {
  if (!xml::IsXmlName(name)) return false;
  if (index_.size() == 0) index_.Reset(8);
  const ElementRecord parent = Record(parent_);
  // An empty-element parent is opened: its "/" becomes ">", CR LF, the new
  // element with its CR LF, and the parent's end tag without its ">".
  const bool open_parent = parent_ != 0 && main_ == 0 && parent.empty_element_tag;
  size_t pos, removed = 0;
  std::string& inserted = edit_;
  inserted.clear();
  if (open_parent) {
    pos = parent.end() - 2;
    removed = 1;
    // "<p//>" would stay an empty-element tag as "<p/>": keep the tag open.
    inserted.append(text_[pos - 1] == '/' ? " >\r\n" : ">\r\n");
  } else {
    pos = main_ ? Record(main_).end() : parent.content_end();
    // Go in front of the next markup when only white space leads to it.
    size_t limit = parent_ ? parent.content_end() : text_.size();
    size_t next = pos;
    while (next < limit && xml::IsSpace(text_[next])) ++next;
    if (next < text_.size() && text_[next] == '<') pos = next;
    if (parent_ != 0 && parent.end_tag_length != 0 &&
        parent.content_begin() == parent.content_end()) {
      inserted.append("\r\n");  // "<p></p>" gets its child on a line of its own
    }
  }
  const size_t offset = inserted.size();
  inserted.append("<").append(name);
  size_t start_tag_length, end_tag_length = 0;
  if (data.empty()) {
    inserted.append("/>");
    start_tag_length = name.size() + 3;
  } else {
    inserted.append(">");
    start_tag_length = name.size() + 2;
    xml::AppendEscapedData(data, &inserted);
    inserted.append("</").append(name).append(">");
    end_tag_length = name.size() + 3;
  }
  const size_t length = inserted.size() - offset;
  inserted.append("\r\n");
  if (open_parent) inserted.append("</").append(NameOf(parent_));
  if (!FitsAfterEdit(removed, inserted.size())) return false;

  uint32_t added = InsertRecord(parent_, main_);
  Splice(pos, removed, inserted, parent_, NextAfterSubtree(added));
  if (open_parent) {
    ElementRecord& opened = Record(parent_);
    opened.start_tag_length = static_cast<uint32_t>(pos - opened.start + offset - 2);
    opened.end_tag_length = static_cast<uint32_t>(NameOf(parent_).size() + 3);
    opened.empty_element_tag = false;
  }
  ElementRecord& record = Record(added);
  record.start = static_cast<uint32_t>(pos + offset);
  record.length = static_cast<uint32_t>(length);
  record.start_tag_length = static_cast<uint32_t>(start_tag_length);
  record.end_tag_length = static_cast<uint32_t>(end_tag_length);
  record.empty_element_tag = data.empty();
  main_ = added;
  child_ = 0;
  return true;
}

uint32_t XmlTextDocument::InsertRecord(uint32_t parent, uint32_t previous) {
  // Append() may move records of the last block: take references after it.
  uint32_t added = index_.Append();
  ElementRecord& record = Record(added);
  record = ElementRecord{};
  record.parent = parent;
  ElementRecord& owner = Record(parent);
  if (owner.first_child == 0) {
    owner.first_child = added;
    record.prev_sibling = added;
    return added;
  }
  ElementRecord& first = Record(owner.first_child);
  if (previous == 0) previous = first.prev_sibling;  // append after the last child
  ElementRecord& before = Record(previous);
  record.prev_sibling = previous;
  record.next_sibling = before.next_sibling;
  if (before.next_sibling != 0) {
    Record(before.next_sibling).prev_sibling = added;
  } else {
    first.prev_sibling = added;
  }
  before.next_sibling = added;
  return added;
}

uint32_t XmlTextDocument::NextAfterSubtree(uint32_t element) const {
  for (uint32_t e = element; e != 0; e = Record(e).parent) {
    if (Record(e).next_sibling != 0) return Record(e).next_sibling;
  }
  return 0;
}

void XmlTextDocument::Splice(size_t pos, size_t removed, std::string_view inserted,
                             uint32_t container, uint32_t moved) {
  text_.replace(pos, removed, inserted);
  const int64_t delta = static_cast<int64_t>(inserted.size()) - static_cast<int64_t>(removed);
  // Every record from `moved` on in text order lies after the edit.
  for (uint32_t e = moved; e != 0;) {
    ElementRecord& record = Record(e);
    record.start = static_cast<uint32_t>(record.start + delta);
    e = record.first_child ? record.first_child : NextAfterSubtree(e);
  }
  for (uint32_t e = container;; e = Record(e).parent) {
    Record(e).length = static_cast<uint32_t>(Record(e).length + delta);
    if (e == 0) break;
  }
}

bool XmlTextDocument::FitsAfterEdit(size_t removed, size_t inserted) const {
  return text_.size() - removed + inserted <= max_text_size_;
}

bool XmlTextDocument::TEST_IndexIsConsistent() const {
  if (index_.size() == 0) return text_.empty();
  const ElementRecord& document = Record(0);
  if (document.start != 0 || document.length != text_.size()) return false;
  size_t visited = 0;
  // Walk in text order; `floor` is where the next record may start at the
  // earliest (after its previous sibling, or after its parent's start tag).
  std::vector<uint32_t> path = {0};
  uint32_t e = document.first_child;
  size_t floor = 0;
  while (e != 0) {
    const ElementRecord& r = Record(e);
    const ElementRecord& parent = Record(r.parent);
    if (r.parent != path.back() || r.start < floor || r.start_tag_length < 2) return false;
    if (r.length < r.start_tag_length + r.end_tag_length) return false;
    if (r.end() > (r.parent ? parent.content_end() : text_.size())) return false;
    if (text_[r.start] != '<' || xml::NameLength(text_, r.start + 1) == 0) return false;
    if (text_[r.start + r.start_tag_length - 1] != '>') return false;
    if (r.empty_element_tag &&
        (r.length != r.start_tag_length || text_[r.start + r.start_tag_length - 2] != '/')) {
      return false;
    }
    if (r.end_tag_length != 0 &&
        (text_.compare(r.content_end(), 2, "</") != 0 || text_[r.end() - 1] != '>')) {
      return false;
    }
    if (e == parent.first_child) {
      uint32_t last = e;
      while (Record(last).next_sibling != 0) last = Record(last).next_sibling;
      if (r.prev_sibling != last) return false;
    } else if (Record(r.prev_sibling).next_sibling != e) {
      return false;
    }
    ++visited;
    if (r.first_child != 0) {
      path.push_back(e);
      floor = r.content_begin();
      e = r.first_child;
      continue;
    }
    floor = r.end();
    while (Record(e).next_sibling == 0) {
      e = path.back();
      if (e == 0) break;
      path.pop_back();
      floor = Record(e).end();
    }
    if (e != 0) e = Record(e).next_sibling;
  }
  return visited + 1 == index_.size();
}

}  // namespace common
