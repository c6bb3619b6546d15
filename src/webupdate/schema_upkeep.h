// The two tables a provided web update database may lack, Options_Other
// and Cust_Order, created with their fixed layout before the web update
// dialog opens. Only the web update database is changed here.
#pragma once

#include <string>

#include "platform/ui/prompter.h"

namespace webupdate {

// Opens the web update database, looks for a table named exactly (letter
// case included) "Options_Other" and calls createOptionTable when there is
// none. Raises the engine's error when the file cannot be opened.
void tableCheckOption(const std::string& webDatabasePath, ui::Prompter& prompter);
// Options_Other (ID_Number long default 0, Description text 30,
// Option_Value text 100) with the unique, non-primary index "ID_Number";
// then "New Options Table Was Created". A failure from the table
// definition on is shown as "Error Creating Table" titled "Error: " and
// the engine's number; what was appended before it stays.
void createOptionTable(const std::string& webDatabasePath, ui::Prompter& prompter);

// The same for "Cust_Order".
void tableCheckCustOrder(const std::string& webDatabasePath, ui::Prompter& prompter);
// Cust_Order (C_Number, Item_Number long default 0, Qty double default 0,
// Delivery_Code text 1), no index; then "New Customer Order Table Was
// Created".
void createCustOrderTable(const std::string& webDatabasePath, ui::Prompter& prompter);

}  // namespace webupdate
