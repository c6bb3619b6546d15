#include "jet/long_value_writer.h"

#include <algorithm>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/long_value.h"
#include "jet/row_writer.h"

namespace jet {

LongValueWriter::LongValueWriter(PageStore& store, const Layout& layout)
    : store_(store), layout_(layout) {}

RowPointer LongValueWriter::place(std::span<const uint8_t> row, std::vector<uint32_t>& newPages) {
  std::vector<uint8_t> image;
  // Without a page of its own yet, the writer tries the file's last page,
  // which a preceding write often left as a long-value page with room.
  if (currentPage_ == 0 && store_.pageCount() > 1) currentPage_ = store_.pageCount() - 1;
  if (currentPage_ != 0) {
    auto current = store_.read(currentPage_);
    image.assign(current.begin(), current.end());
    DataPage page(image, layout_);
    bool isLongValuePage = image[0] == page_type::kData && page.owner() == kLongValuePageOwner;
    if (auto r = isLongValuePage ? page.append(row) : std::nullopt) {
      store_.write(currentPage_, image);
      return {currentPage_, static_cast<uint8_t>(*r)};
    }
  }
  currentPage_ = store_.allocate();
  newPages.push_back(currentPage_);
  image.assign(layout_.pageSize, 0);
  DataPage page(image, layout_);
  page.initialize(kLongValuePageOwner);
  auto r = page.append(row);
  if (!r) throw Error(err::kFieldTooSmall, "A long value piece does not fit on a page.");
  store_.write(currentPage_, image);
  return {currentPage_, static_cast<uint8_t>(*r)};
}

std::vector<uint8_t> LongValueWriter::store(std::span<const uint8_t> data,
                                            std::vector<uint32_t>& newPages) {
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
    RowPointer at = place(data, newPages);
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
    next = place(row, newPages).encode();
  }
  writeU32(field, 0, long_value::kMultiPage | length);
  writeU32(field, 4, next);
  return field;
}

void LongValueWriter::release(std::span<const uint8_t> field) {
  uint32_t head = readU32(field, 0);
  uint32_t kind = head & long_value::kKindMask;
  if (kind == long_value::kInline) return;
  uint32_t pointer = readU32(field, 4);
  uint32_t remaining = head & long_value::kLengthMask;
  while (pointer != 0) {
    RowPointer at = RowPointer::decode(pointer);
    if (at.page == 0 || at.page >= store_.pageCount())
      throwCorrupt("a long-value pointer leads outside the file");
    auto current = store_.read(at.page);
    std::vector<uint8_t> image(current.begin(), current.end());
    DataPage page(image, layout_);
    if (image[0] != page_type::kData || page.owner() != kLongValuePageOwner ||
        at.row >= page.rowCount() || page.isDeleted(at.row))
      throwCorrupt("a long-value pointer leads to a missing row");
    auto row = page.row(at.row);
    uint32_t next = 0;
    if (kind == long_value::kMultiPage) {
      next = readU32(row, 0);
      size_t got = row.size() - 4;
      remaining = got >= remaining ? 0 : static_cast<uint32_t>(remaining - got);
      if (remaining == 0) next = 0;
    }
    page.remove(at.row);
    store_.write(at.page, image);
    pointer = next;
  }
}

}  // namespace jet
