// SPDX-License-Identifier: MIT
#include "common/xml_element_index.h"

#include <algorithm>

namespace common::xml {

void ElementIndex::Reset(size_t capacity) {
  blocks_.clear();
  capacity_ = 0;
  // At least one record is reserved, so record 0, the document level, always exists and is zeroed
  // below.
  Reserve(std::max<size_t>(capacity, 1));
  size_ = 1;
  (*this)[0] = ElementRecord{};
}

void ElementIndex::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  // Widen a short last block first.
  size_t last_filled = capacity_ % kBlockSize;
  if (last_filled != 0) {
    // A partly built last block is reallocated and its records copied first. Example: with 8
    // reserved and 20 wanted, last_filled is 8 and wanted is min(65536, 20) = 20, giving one block
    // of 20 and capacity_ 20.
    size_t wanted = std::min<size_t>(kBlockSize, capacity - (capacity_ - last_filled));
    auto wider = std::make_unique_for_overwrite<ElementRecord[]>(wanted);
    std::copy_n(blocks_.back().get(), last_filled, wider.get());
    blocks_.back() = std::move(wider);
    capacity_ += wanted - last_filled;
  }
  while (capacity_ < capacity) {
    size_t wanted = std::min<size_t>(kBlockSize, capacity - capacity_);
    blocks_.push_back(std::make_unique_for_overwrite<ElementRecord[]>(wanted));
    capacity_ += wanted;
  }
}

}  // namespace common::xml
