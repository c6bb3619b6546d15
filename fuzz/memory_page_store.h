// A read-only PageStore over the fuzzer's input bytes: page n is the n-th
// pageSize chunk (the last one zero-padded).
#pragma once

#include <cstring>
#include <vector>

#include "jet/error.h"
#include "jet/format.h"
#include "jet/page_store.h"

// Holds the whole input plus its zero padding in bytes_, so every page read returns a full page
// with no bounds work beyond the page-count check.
class MemoryPageStore final : public jet::PageStore {
 public:
  MemoryPageStore(jet::Format format, const uint8_t* data, size_t size)
      : layout_(jet::layoutFor(format)), bytes_(data, data + size) {
    // Rounds the size up to whole pages by zero-filling the tail: for a 4096-byte page, 5000 input
    // bytes become 8192 bytes, two pages; an empty input stays empty, zero pages.
    bytes_.resize((size + layout_.pageSize - 1) / layout_.pageSize * layout_.pageSize);
  }

  jet::Format format() const override { return layout_.format; }
  uint32_t pageSize() const override { return layout_.pageSize; }
  uint32_t pageCount() const override { return static_cast<uint32_t>(bytes_.size() / layout_.pageSize); }
  std::span<const uint8_t> read(uint32_t page) override {
    // Every page at or past the count, including every page of an empty input, raises
    // kDatabaseCorrupt instead of reading past the buffer.
    if (page >= pageCount()) throw jet::Error(jet::err::kDatabaseCorrupt, "page outside the input");
    // Widening the page number to size_t keeps page * pageSize from wrapping at 32 bits.
    return {bytes_.data() + size_t{page} * layout_.pageSize, layout_.pageSize};
  }
  void write(uint32_t, std::span<const uint8_t>) override { readOnly(); }
  // No return is needed: readOnly is [[noreturn]] and always throws.
  uint32_t allocate() override { readOnly(); }
  void release(uint32_t) override { readOnly(); }

 private:
  [[noreturn]] static void readOnly() { throw jet::Error(jet::err::kDiskIo, "read-only input"); }
  // Held by reference, so what layoutFor returns must outlive the store.
  const jet::Layout& layout_;
  std::vector<uint8_t> bytes_;
};
