#include "jet/write_transaction.h"

#include <algorithm>

#include "jet/error.h"
#include "jet/usage_map_writer.h"

namespace jet {
namespace {

std::optional<uint64_t> writesBeforeFailure;

void countWrite() {
  if (!writesBeforeFailure) return;
  if (*writesBeforeFailure == 0) {
    writesBeforeFailure.reset();
    throw Error(err::kDiskIo, "Disk or network error (injected write failure).");
  }
  --*writesBeforeFailure;
}

bool holds(const std::vector<uint32_t>& pages, uint32_t page) {
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

}  // namespace

void WriteTransaction::failWriteNumber(std::optional<uint64_t> n) { writesBeforeFailure = n; }

WriteTransaction::WriteTransaction(PageFile& file) : file_(file) {
  file_.beginChange();
  images_ = file_.takeUndoBuffer();
}

WriteTransaction::~WriteTransaction() {
  if (!committed_) rollback();
  file_.giveBackUndoBuffer(std::move(images_));
  file_.endChange();
}

// A change touches a handful of pages: a linear search beats any map.
void WriteTransaction::remember(uint32_t page) {
  if (holds(remembered_, page) || holds(allocated_, page)) return;
  auto bytes = file_.read(page);
  remembered_.push_back(page);
  images_.insert(images_.end(), bytes.begin(), bytes.end());
}

void WriteTransaction::write(uint32_t page, std::span<const uint8_t> data) {
  countWrite();
  if (page < file_.pageCount()) remember(page);
  file_.write(page, data);
}

uint32_t WriteTransaction::allocate() {
  countWrite();
  uint32_t page = file_.allocate();
  allocated_.push_back(page);
  markPageTakenInGlobalMap(*this, file_.layout(), page);
  return page;
}

void WriteTransaction::release(uint32_t page) {
  remember(page);
  markPageFreeInGlobalMap(*this, file_.layout(), page);
  file_.release(page);
}

void WriteTransaction::rollback() {
  try {
    const size_t size = file_.pageSize();
    for (size_t i = 0; i < remembered_.size(); ++i)
      file_.write(remembered_[i], std::span<const uint8_t>(images_).subspan(i * size, size));
    // A page the change released and then took again is restored above:
    // it is not released a second time.
    for (uint32_t page : allocated_)
      if (!holds(remembered_, page)) file_.release(page);
  } catch (const Error&) {
    // The page file holds its pages in memory: restoring them cannot fail
    // short of exhausted memory, which leaves nothing better to do.
  }
}

}  // namespace jet
