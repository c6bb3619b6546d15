// Comparing a repaired file with its compaction, page for page.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "jet/database_impl.h"

namespace testing_support {

// Expects `a` and `b`, files of one format, to hold the same pages but for
// those their creation dates lie on: the header and the pages of the
// catalog's rows (as `b` lays them out). Each other differing page fails.
inline void expectSameButForDates(const std::string& a, const std::string& b) {
  std::set<uint32_t> dated = {0};
  uint32_t pageSize = 0;
  {
    auto db = jet::Database::open(b, true);
    pageSize = static_cast<jet::DatabaseImpl&>(*db).file().pageSize();
    for (auto cursor = db->table("MSysObjects").scan(); cursor->next();) dated.insert(cursor->rowId().page);
  }
  const std::vector<uint8_t> left = readBytes(a);
  const std::vector<uint8_t> right = readBytes(b);
  EXPECT_EQ(left.size(), right.size());
  const size_t size = std::min(left.size(), right.size());
  for (size_t at = 0; at < size; at += pageSize) {
    const uint32_t page = static_cast<uint32_t>(at / pageSize);
    const size_t end = std::min(size, at + pageSize);
    if (!dated.count(page) && !std::equal(left.begin() + static_cast<std::ptrdiff_t>(at),
                                          left.begin() + static_cast<std::ptrdiff_t>(end),
                                          right.begin() + static_cast<std::ptrdiff_t>(at)))
      ADD_FAILURE() << "page " << page << " differs";
  }
}

}  // namespace testing_support
