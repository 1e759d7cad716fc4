// SPDX-License-Identifier: MIT
// XmlTextDocument's element index: one record per element, numbered from 1,
// with record 0 standing for the document level. Records live in blocks of
// 65,536 so that growing the index never moves the records already built.
// Owned by one document; not thread-safe.
#ifndef VELLUM_COMMON_XML_ELEMENT_INDEX_H_
#define VELLUM_COMMON_XML_ELEMENT_INDEX_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace common::xml {

// Offsets and lengths are bytes of the document text. The element spans
// [start, start + length): its start tag, its content and its end tag.
// Children form a list through next_sibling; the first child's prev_sibling
// points to the last child, so that appending is constant time.
struct ElementRecord {
  uint32_t start;
  uint32_t length;
  uint32_t start_tag_length;
  uint32_t end_tag_length;  // 0 for an empty-element tag or an unended element
  uint32_t parent;
  uint32_t first_child;
  uint32_t next_sibling;
  uint32_t prev_sibling;
  bool empty_element_tag;  // written as "<name/>"

  uint32_t end() const { return start + length; }
  uint32_t content_begin() const { return start + start_tag_length; }
  uint32_t content_end() const { return start + length - end_tag_length; }
};

class ElementIndex {
 public:
  static constexpr uint32_t kBlockBits = 16;
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;

  // Empties the index down to the document record and reserves room for
  // `capacity` records in all.
  void Reset(size_t capacity);

  // Appends a record and returns its number; the caller fills it in.
  uint32_t Append() {
    if (size_ == capacity_) Reserve(capacity_ + std::max<size_t>(capacity_ / 2, 1));
    return static_cast<uint32_t>(size_++);
  }

  size_t size() const { return size_; }
  ElementRecord& operator[](uint32_t i) { return blocks_[i >> kBlockBits][i & (kBlockSize - 1)]; }
  const ElementRecord& operator[](uint32_t i) const {
    return blocks_[i >> kBlockBits][i & (kBlockSize - 1)];
  }

 private:
  // Makes the blocks hold at least `capacity` records; the last block may be
  // shorter than kBlockSize and is reallocated when it has to grow.
  void Reserve(size_t capacity);

  std::vector<std::unique_ptr<ElementRecord[]>> blocks_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace common::xml

#endif  // VELLUM_COMMON_XML_ELEMENT_INDEX_H_
