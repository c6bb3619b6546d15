// A PageStore held in memory, for B-tree tests that need no file: pages are
// allocated at the end or reused after release, like the page file does.
#pragma once

#include <set>
#include <vector>

#include "jet/bytes.h"
#include "jet/page_store.h"

namespace jet::testing {

class MemoryPageStore final : public PageStore {
 public:
  explicit MemoryPageStore(Format format, uint32_t pages = 3)
      : format_(format), pages_(pages, std::vector<uint8_t>(pageSize(), 0)) {}
  // A copy of a whole file's pages.
  MemoryPageStore(Format format, std::span<const uint8_t> file) : format_(format) {
    for (size_t at = 0; at + pageSize() <= file.size(); at += pageSize())
      pages_.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                          file.begin() + static_cast<std::ptrdiff_t>(at + pageSize()));
  }

  Format format() const override { return format_; }
  uint32_t pageSize() const override { return format_ == Format::Jet3 ? 2048 : 4096; }
  uint32_t pageCount() const override { return static_cast<uint32_t>(pages_.size()); }
  std::span<const uint8_t> read(uint32_t page) override {
    if (page >= pages_.size()) throwCorrupt("page outside the store");
    return pages_[page];
  }
  void write(uint32_t page, std::span<const uint8_t> data) override {
    pages_.at(page).assign(data.begin(), data.end());
  }
  uint32_t allocate() override {
    uint32_t page;
    if (!free_.empty()) {
      page = *free_.begin();
      free_.erase(free_.begin());
    } else {
      page = pageCount();
      pages_.emplace_back();
    }
    pages_[page].assign(pageSize(), 0);
    return page;
  }
  void release(uint32_t page) override { free_.insert(page); }

  size_t pagesInUse() const { return pages_.size() - free_.size(); }

 private:
  Format format_;
  std::vector<std::vector<uint8_t>> pages_;
  std::set<uint32_t> free_;
};

}  // namespace jet::testing
