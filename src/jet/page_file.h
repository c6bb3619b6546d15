// A Jet file as a store of whole pages: opens and validates the header,
// serves pages through a bounded cache, keeps written pages until flush(),
// and hands out new pages.
//
// Reads of clean pages are cached up to a fixed number of pages, so scanning
// a large table needs memory that does not grow with the file. Written pages
// stay in memory until flush() (or destruction) writes them in page order.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/database_header.h"
#include "jet/format.h"
#include "jet/page_store.h"

namespace jet {

class PageFile final : public PageStore {
 public:
  // Opens an existing file. Errors: 3024 when it does not exist, 3343 when it
  // is not a Jet3/Jet4 database (zero-length, truncated header, other magic),
  // 3049 when its length is not a whole number of pages, 3043 on I/O failure.
  static std::unique_ptr<PageFile> open(const std::string& path, bool readOnly);
  // Creates a new file whose page 0 is `headerPage` (already obfuscated, as
  // it goes to disk). Error 3204 when the file exists.
  // REQUIRES: headerPage.size() == layoutFor(format).pageSize.
  static std::unique_ptr<PageFile> create(const std::string& path, Format format,
                                          std::span<const uint8_t> headerPage);
  ~PageFile() override;

  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::string& path() const { return path_; }
  const Layout& layout() const { return *layout_; }
  const DatabaseHeader& header() const { return header_; }
  bool readOnly() const { return readOnly_; }

  Format format() const override { return layout_->format; }
  uint32_t pageSize() const override { return layout_->pageSize; }
  uint32_t pageCount() const override { return pageCount_; }
  // The span stays valid until the next read/write/allocate on this store.
  std::span<const uint8_t> read(uint32_t page) override;
  void write(uint32_t page, std::span<const uint8_t> data) override;
  // Reuses a page released earlier in this session, else appends one.
  uint32_t allocate() override;
  void release(uint32_t page) override;

  // Writes every changed page to disk and syncs. Error 3043 on failure.
  void flush();

 private:
  PageFile(std::string path, int fd, bool readOnly);
  void loadHeader();
  std::vector<uint8_t>& cached(uint32_t page);

  std::string path_;
  int fd_ = -1;
  bool readOnly_ = true;
  const Layout* layout_ = &kJet4Layout;
  DatabaseHeader header_;
  uint32_t pageCount_ = 0;

  // Clean pages, least recently loaded evicted first.
  static constexpr size_t kCachePages = 512;
  std::unordered_map<uint32_t, std::vector<uint8_t>> clean_;
  std::list<uint32_t> cleanOrder_;
  // Pages written since the last flush, and pages released for reuse.
  std::unordered_map<uint32_t, std::vector<uint8_t>> dirty_;
  std::vector<uint32_t> released_;
};

}  // namespace jet
