/*
 * Builds the captions and ticks of the twelve category boxes from the Sales_categories rows, then
 * lets the option slots override them.
 */
#include "customer/category_boxes.h"

#include "core/field_format.h"
#include "jet/dao.h"

namespace customer {

std::array<CategoryBox, kCategoryBoxes> categoryBoxes(const std::string& databasePath,
                                                      const core::AppSettings& settings) {
  std::array<CategoryBox, kCategoryBoxes> boxes;
  // Marks the boxes already captioned, so of two rows with the same number the first in category
  // order wins.
  std::array<bool, kCategoryBoxes> fromRow{};
  auto db = jet::dao::DBEngine::OpenDatabase(databasePath, true);
  auto rows = db->OpenRecordset("Select * From Sales_categories Order By Sales_category", {}, true);
  for (; !rows->Eof(); rows->MoveNext()) {
    const jet::Value& number = rows->Fields("Sales_category");
    const int found = categoryBox(number);
    if (found < 0) continue;
    const auto box = static_cast<size_t>(found);
    if (fromRow[box]) continue;
    fromRow[box] = true;
    boxes[box].caption = QString::fromStdString(
        core::zeroPad(number, 2) + " : " + core::trimBlanks(core::valueText(rows->Fields("category_desc"))));
  }
  rows->Close();
  db->Close();
  for (size_t i = 0; i < boxes.size(); ++i) {
    const core::CategorySlot& slot = settings.categorySlots[i];
    // Ticks come only from the slots; a slot that resetOptions left unchanged is enabled, so its
    // box starts ticked.
    boxes[i].ticked = slot.enabled;
    if (!slot.label.empty()) {
      // Box 2 with label "Frozen" reads "03 : Frozen", numbered from the box, not from any row.
      boxes[i].caption = QString::fromStdString(core::zeroPad(static_cast<long long>(i + 1), 2) + " : " + slot.label);
    }
  }
  return boxes;
}

}  // namespace customer
