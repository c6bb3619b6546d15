#include "jet/long_value_writer.h"

#include <algorithm>
#include <set>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/long_value.h"
#include "jet/row_slot.h"
#include "jet/row_writer.h"
#include "jet/usage_map.h"
#include "jet/usage_map_writer.h"

namespace jet {
namespace {

// The smallest LVAL row a value needs (one byte past the inline limit) and
// its offset entry: a page with less free space takes no more values.
constexpr size_t kSmallestPlacement = LongValueWriter::kInlineLimit + 1 + 2;

bool isLongValuePage(std::span<const uint8_t> image, const Layout& layout) {
  return image[0] == page_type::kData && readU32(image, layout.dataTdefPage) == kLongValuePageOwner;
}

// A slot no value uses: deleted, or emptied without the deleted flag (see
// flagVacantSlots).
bool isVacant(const DataPage& page, uint16_t r) { return page.isDeleted(r) || page.row(r).empty(); }

size_t vacantRows(const DataPage& page) {
  size_t n = 0;
  for (uint16_t r = 0; r < page.rowCount(); ++r)
    if (isVacant(page, r)) ++n;
  return n;
}

// Some readers take a row's end from the offset entry before it without
// masking the flag bits a deleted row sets, and so misread a row stored
// after a deleted one. A vacant slot keeps the deleted flag only when no
// live row follows it; otherwise it stays an empty unflagged row, which
// nothing points at.
void flagVacantSlots(DataPage& page) {
  static constexpr uint8_t kNoBytes[1] = {0};
  bool liveAfter = false;
  for (uint16_t r = page.rowCount(); r-- > 0;) {
    if (!isVacant(page, r)) {
      liveAfter = true;
      continue;
    }
    if (liveAfter && page.isDeleted(r)) page.replace(r, std::span<const uint8_t>(kNoBytes, 0));
    else if (!liveAfter && !page.isDeleted(r)) page.remove(r);
  }
}

}  // namespace

LongValueWriter::LongValueWriter(PageStore& store, const Layout& layout, const LongValueColumnMaps& maps)
    : store_(store), layout_(layout), maps_(maps) {}

void LongValueWriter::setInMap(uint32_t mapPointer, uint32_t page, bool inMap) {
  if (mapPointer != 0) setPageInUsageMap(store_, layout_, mapPointer, page, inMap);
}

bool LongValueWriter::hasRoom(std::span<uint8_t> image) const {
  DataPage page(image, layout_);
  if (page.freeSpace() < kSmallestPlacement) return false;
  return page.rowCount() < DataPage::kMaxRows || vacantRows(page) > 0;
}

std::optional<uint16_t> LongValueWriter::placeOnPage(std::vector<uint8_t>& image,
                                                     std::span<const uint8_t> row) const {
  DataPage page(image, layout_);
  // A row goes only where the slot before it carries no deleted flag (see
  // flagVacantSlots). A vacant slot is taken again before the offset table
  // grows.
  auto afterUnflagged = [&](uint16_t r) { return r == 0 || !page.isDeleted(static_cast<uint16_t>(r - 1)); };
  const uint16_t n = page.rowCount();
  for (uint16_t r = 0; r < n; ++r)
    if (isVacant(page, r) && afterUnflagged(r) && row.size() <= page.freeSpace() && page.replace(r, row))
      return r;
  if (!afterUnflagged(n)) return std::nullopt;
  return page.append(row);
}

RowPointer LongValueWriter::place(std::span<const uint8_t> row) {
  std::vector<uint32_t> candidates;
  if (currentPage_ != 0) candidates.push_back(currentPage_);
  if (maps_.freePagesPointer != 0) {
    RowPointer at = RowPointer::decode(maps_.freePagesPointer);
    if (at.page == 0 || at.page >= store_.pageCount()) throwCorrupt("a usage map pointer leads outside the file");
    auto holder = store_.read(at.page);
    std::vector<uint8_t> holderImage(holder.begin(), holder.end());
    RowSlot slot = readRowSlot(layout_, holderImage, at.row);
    std::vector<uint8_t> mapRow(slot.bytes.begin(), slot.bytes.end());
    const UsageMap offered = UsageMap::decode(mapRow, store_);
    candidates.insert(candidates.end(), offered.pages().begin(), offered.pages().end());
  }
  std::vector<uint8_t> image;
  for (uint32_t candidate : candidates) {
    auto bytes = store_.read(candidate);
    if (!isLongValuePage(bytes, layout_)) continue;
    image.assign(bytes.begin(), bytes.end());
    if (auto r = placeOnPage(image, row)) {
      store_.write(candidate, image);
      if (!hasRoom(image)) setInMap(maps_.freePagesPointer, candidate, false);
      currentPage_ = candidate;
      return {candidate, static_cast<uint8_t>(*r)};
    }
  }
  // A new page is written before the maps that list it.
  const uint32_t page = store_.allocate();
  image.assign(layout_.pageSize, 0);
  DataPage(image, layout_).initialize(kLongValuePageOwner);
  auto r = placeOnPage(image, row);
  if (!r) throw Error(err::kFieldTooSmall, "A long value piece does not fit on a page.");
  store_.write(page, image);
  setInMap(maps_.usedPagesPointer, page, true);
  if (hasRoom(image)) setInMap(maps_.freePagesPointer, page, true);
  currentPage_ = page;
  return {page, static_cast<uint8_t>(*r)};
}

std::vector<uint8_t> LongValueWriter::store(std::span<const uint8_t> data) {
  if (data.size() > long_value::kLengthMask)
    throw Error(err::kFieldTooSmall, "A memo or OLE value is longer than 1 GB.");
  uint32_t length = static_cast<uint32_t>(data.size());
  if (data.size() <= kInlineLimit) {
    std::vector<uint8_t> field(long_value::kHeaderSize + data.size(), 0);
    writeU32(field, 0, long_value::kInline | length);
    std::copy(data.begin(), data.end(), field.begin() + long_value::kHeaderSize);
    return field;
  }
  std::vector<uint8_t> field(long_value::kHeaderSize, 0);
  size_t capacity = maxRowSize(layout_);
  if (data.size() <= capacity) {
    RowPointer at = place(data);
    writeU32(field, 0, long_value::kSinglePage | length);
    writeU32(field, 4, at.encode());
    return field;
  }
  // A chain: every piece but the last fills a page row after its pointer.
  size_t piece = capacity - 4;
  size_t pieces = (data.size() + piece - 1) / piece;
  uint32_t next = 0;
  for (size_t i = pieces; i-- > 0;) {
    size_t start = i * piece;
    size_t n = std::min(piece, data.size() - start);
    std::vector<uint8_t> row(4 + n);
    writeU32(row, 0, next);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(start), n, row.begin() + 4);
    next = place(row).encode();
  }
  writeU32(field, 0, long_value::kMultiPage | length);
  writeU32(field, 4, next);
  return field;
}

void LongValueWriter::release(std::span<const uint8_t> field, std::vector<uint32_t>& emptied) {
  std::set<uint32_t> touched;
  for (RowPointer at : longValueRows(store_, field)) {
    auto current = store_.read(at.page);
    std::vector<uint8_t> image(current.begin(), current.end());
    DataPage page(image, layout_);
    page.remove(at.row);
    flagVacantSlots(page);
    store_.write(at.page, image);
    touched.insert(at.page);
  }
  for (uint32_t p : touched) {
    auto bytes = store_.read(p);
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    DataPage page(image, layout_);
    if (vacantRows(page) == page.rowCount()) {
      setInMap(maps_.freePagesPointer, p, false);
      setInMap(maps_.usedPagesPointer, p, false);
      if (currentPage_ == p) currentPage_ = 0;
      emptied.push_back(p);
    } else if (hasRoom(image)) {
      setInMap(maps_.freePagesPointer, p, true);
    }
  }
}

}  // namespace jet
