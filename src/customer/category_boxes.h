// The twelve sales-category boxes of the customer update dialog: their
// captions and whether they start ticked.
#pragma once

#include <QString>
#include <array>
#include <string>

#include "core/app_settings.h"
#include "customer/customer_build.h"

namespace customer {

struct CategoryBox {
  QString caption = QStringLiteral("Check1");
  bool ticked = false;
};

// Box c - 1 stands for sales category c. A category row of the distributor
// database at `databasePath` captions the box of its own number,
// "03 : Frozen"; a row outside 1 to 12 has no box. Then each slot of
// categorySlots decides the tick, and a slot label replaces the caption,
// "03 : <label>". A box with neither keeps "Check1". Captions are as the
// data holds them; the dialog escapes them for display.
// Raises the engine's error when the database or its table cannot be read.
std::array<CategoryBox, kCategoryBoxes> categoryBoxes(const std::string& databasePath,
                                                      const core::AppSettings& settings);

}  // namespace customer
