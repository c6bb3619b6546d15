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

}  // namespace

void WriteTransaction::failWriteNumber(std::optional<uint64_t> n) { writesBeforeFailure = n; }

WriteTransaction::WriteTransaction(PageFile& file) : file_(file) {}

WriteTransaction::~WriteTransaction() {
  if (!committed_) rollback();
}

void WriteTransaction::remember(uint32_t page) {
  if (originals_.count(page) || std::find(allocated_.begin(), allocated_.end(), page) != allocated_.end()) return;
  auto bytes = file_.read(page);
  originals_.emplace(page, std::vector<uint8_t>(bytes.begin(), bytes.end()));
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
  file_.release(page);
}

void WriteTransaction::rollback() {
  try {
    for (const auto& [page, bytes] : originals_) file_.write(page, bytes);
    for (uint32_t page : allocated_) file_.release(page);
  } catch (const Error&) {
    // The page file holds its pages in memory: restoring them cannot fail
    // short of exhausted memory, which leaves nothing better to do.
  }
}

}  // namespace jet
