// Whole-page access to a Jet file, as the layers above the page file see it.
// The page file implements it; the index B-tree and the table layer use it,
// so neither knows how pages are cached or flushed.
#pragma once

#include <cstdint>
#include <span>

#include "jet/database.h"

namespace jet {

class PageStore {
 public:
  virtual ~PageStore() = default;

  virtual Format format() const = 0;
  virtual uint32_t pageSize() const = 0;
  virtual uint32_t pageCount() const = 0;

  // The page's bytes; valid until the next call on this store.
  // Error 3049 when the page lies outside the file.
  virtual std::span<const uint8_t> read(uint32_t page) = 0;
  // REQUIRES: data.size() == pageSize().
  virtual void write(uint32_t page, std::span<const uint8_t> data) = 0;
  // A free page (reused from the global usage map, or appended), zero-filled
  // and marked in use.
  virtual uint32_t allocate() = 0;
  // Marks the page free for reuse.
  virtual void release(uint32_t page) = 0;
};

}  // namespace jet
