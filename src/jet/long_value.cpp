/*
 * Reads a memo or OLE field according to the storage kind in its header. The data is either inline
 * after the header, in one row of a long-value page, or spread over a chain of such rows, each
 * starting with a 4-byte pointer to the next. readLongValue collects the bytes. longValueRows
 * walks the same path but returns the row pointers, for callers that free or check those rows.
 * Both reject a chain that ends early, revisits a row or has an empty link.
 */
#include "jet/long_value.h"

#include <unordered_set>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/row_slot.h"

namespace jet {

std::vector<uint8_t> readLongValue(PageStore& store, std::span<const uint8_t> field) {
  const Layout& layout = layoutFor(store.format());
  const uint32_t raw = readU32(field, 0);
  // The first 32-bit word packs both the length and the storage kind, which the two masks
  // separate.
  const size_t length = raw & long_value::kLengthMask;
  const uint32_t kind = raw & long_value::kKindMask;
  if (kind == long_value::kInline) {
    ByteSpan data = slice(field, long_value::kHeaderSize, length);
    return {data.begin(), data.end()};
  }
  // For every non-inline kind, the word at offset 4 points to the first row holding the data.
  RowPointer next = RowPointer::decode(readU32(field, 4));
  if (kind == long_value::kSinglePage) {
    ByteSpan row = readLiveRow(layout, store.read(next.page), kLongValuePageOwner, next, false);
    // A single-page row longer than the stated length is cut to that length.
    ByteSpan data = slice(row, 0, length);
    return {data.begin(), data.end()};
  }
  if (kind != long_value::kMultiPage) throwCorrupt("long value has an unknown storage kind");

  // Each link carries at least one byte, so a chain longer than the value
  // (or revisiting a row) is damaged.
  std::vector<uint8_t> value;
  // Rows are tracked by their encoded pointer, which covers both page and row.
  std::unordered_set<uint32_t> seen;
  while (value.size() < length) {
    if (next.page == 0) throwCorrupt("long value chain ends after " + std::to_string(value.size()) +
                                     " of " + std::to_string(length) + " bytes");
    if (!seen.insert(next.encode()).second) throwCorrupt("long value chain loops");
    ByteSpan row = readLiveRow(layout, store.read(next.page), kLongValuePageOwner, next, false);
    const uint32_t link = readU32(row, 0);
    ByteSpan data = row.subspan(4);
    if (data.empty()) throwCorrupt("long value chain has an empty link");
    // The last link may hold more bytes than remain. For example, with length 10, 7 bytes already
    // read and a 5-byte link, only 3 bytes are copied.
    value.insert(value.end(), data.begin(), data.begin() + std::min(data.size(), length - value.size()));
    next = RowPointer::decode(link);
  }
  return value;
}

std::vector<RowPointer> longValueRows(PageStore& store, std::span<const uint8_t> field) {
  const Layout& layout = layoutFor(store.format());
  const uint32_t raw = readU32(field, 0);
  const uint32_t kind = raw & long_value::kKindMask;
  if (kind == long_value::kInline) return {};
  RowPointer next = RowPointer::decode(readU32(field, 4));
  if (kind == long_value::kSinglePage) {
    readLiveRow(layout, store.read(next.page), kLongValuePageOwner, next, false);
    return {next};
  }
  if (kind != long_value::kMultiPage) throwCorrupt("long value has an unknown storage kind");
  std::vector<RowPointer> rows;
  std::unordered_set<uint32_t> seen;
  // Counting down the stated length stops the walk after the last link, even if that link's
  // pointer is not zero.
  size_t remaining = raw & long_value::kLengthMask;
  while (remaining > 0) {
    if (next.page == 0) throwCorrupt("long value chain ends early");
    if (!seen.insert(next.encode()).second) throwCorrupt("long value chain loops");
    ByteSpan row = readLiveRow(layout, store.read(next.page), kLongValuePageOwner, next, false);
    // Requiring at least one data byte per link guarantees that `remaining` drops on every pass.
    if (row.size() <= 4) throwCorrupt("long value chain has an empty link");
    rows.push_back(next);
    // The min keeps `remaining` from wrapping below zero when the last link carries extra bytes.
    remaining -= std::min(remaining, row.size() - 4);
    next = RowPointer::decode(readU32(row, 0));
  }
  return rows;
}

}  // namespace jet
