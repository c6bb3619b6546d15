// All-or-nothing page changes for one row or schema change.
//
// A WriteTransaction stands between the writer and the page file: it keeps
// the first image of every page it overwrites and the pages it allocates, so
// that a change failing part-way (a duplicate key met in a second index, a
// value that cannot be stored, an I/O error) puts every page back as it was
// before the change, and nothing half-done reaches the disk at the next
// flush. While it is open the page file writes nothing back (see
// PageFile::beginChange). Pages it allocated go back to the page file and
// are marked free in the global usage map again when it rolls back.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/page_file.h"
#include "jet/page_store.h"

namespace jet {

class WriteTransaction final : public PageStore {
 public:
  // Error 3043 when the page file fails to write back its dirty pages.
  explicit WriteTransaction(PageFile& file);
  // Rolls back unless commit() was called.
  ~WriteTransaction() override;

  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  Format format() const override { return file_.format(); }
  uint32_t pageSize() const override { return file_.pageSize(); }
  uint32_t pageCount() const override { return file_.pageCount(); }
  std::span<const uint8_t> read(uint32_t page) override { return file_.read(page); }
  void write(uint32_t page, std::span<const uint8_t> data) override;
  uint32_t allocate() override;
  // Also marks the page free in the global usage map.
  void release(uint32_t page) override;

  const Layout& layout() const { return file_.layout(); }
  PageFile& file() { return file_; }

  // Keeps the changes.
  void commit() { committed_ = true; }

  // For tests: the n-th page write from now on (0 = the next one), across
  // all transactions, raises a disk error instead of writing. nullopt turns
  // the injection off.
  static void failWriteNumber(std::optional<uint64_t> n);

 private:
  void remember(uint32_t page);
  void rollback();

  PageFile& file_;
  bool committed_ = false;
  // First images of the pages changed, in the order first changed; the
  // i-th page's image is the i-th pageSize() bytes of `images_`.
  std::vector<uint32_t> remembered_;
  std::vector<uint8_t> images_;
  std::vector<uint32_t> allocated_;
};

}  // namespace jet
