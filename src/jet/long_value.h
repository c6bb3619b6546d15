// Reading memo and OLE values. A row holds a 12-byte header for each (see
// long_value:: in format.h): the data follows it inline, lies in one row of
// a long-value page, or is spread over a chain of long-value rows each led
// by a 4-byte pointer to the next. Long-value pages are data pages owned by
// the word "LVAL".
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/format.h"
#include "jet/page_store.h"

namespace jet {

inline constexpr uint32_t kLongValuePageOwner = 0x4C41564C;  // "LVAL"

// The whole value the field (header plus any inline data) describes. Raises
// 3049 when the data is shorter than its stated length, a pointer leads off
// the file or to another kind of page, or the chain loops.
std::vector<uint8_t> readLongValue(PageStore& store, std::span<const uint8_t> field);

// The LVAL rows a field refers to, first to last (none for an inline
// value). Raises 3049 as readLongValue does.
std::vector<RowPointer> longValueRows(PageStore& store, std::span<const uint8_t> field);

}  // namespace jet
