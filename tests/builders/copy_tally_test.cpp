// The report a build adds to its final message when copies dropped rows.
#include "builders/copy_tally.h"

#include <gtest/gtest.h>

namespace {

TEST(CopyTally, ReportsOnlyTablesThatLostRowsWithTheFirstReason) {
  builders::CopyTally tally;
  tally.add("Inventory", 50, 0, "");
  EXPECT_EQ(tally.report(), "");
  tally.add("Customer", 120, 2, "duplicate key 7");
  tally.add("Customer", 30, 1, "duplicate key 9");
  tally.add("Salesman", 0, 1, "duplicate key 1");
  EXPECT_EQ(tally.dropped(), 4);
  EXPECT_EQ(tally.written("Customer"), 150);
  EXPECT_EQ(tally.report(),
            "3 of 153 rows were not copied into Customer: duplicate key 7\r\n"
            "1 of 1 row was not copied into Salesman: duplicate key 1");
}

}  // namespace
