// A table as CSV, the way `bramlo-db export` prints it: a header line of
// column names; text, dates, GUIDs and binary in double quotes with embedded
// quotes doubled; Yes/No as 1/0; Null as an empty field; dates as
// "YYYY-MM-DD HH:MM:SS"; Currency with four decimals; other numbers in full
// precision (the shortest text that reads back as the same value). Lines
// end with "\n"; line breaks inside text are kept as they are.
#pragma once

#include <ostream>
#include <string>

#include "jet/database.h"

namespace jet {

// One value as a CSV field.
std::string csvField(const Value& value);
void appendCsvField(std::string& out, const Value& value);

// "YYYY-MM-DD HH:MM:SS" for a Jet date, rounded to the second. Days before
// 1899-12-30 are negative with the time of day as a positive fraction.
// Empty for values outside years 0..9999 (no date Jet can store).
std::string formatDateTime(DateTime value);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the first three groups are
// stored little-endian, the last two in byte order.
std::string formatGuid(const Guid& guid);

// Writes every row of the table in scan order.
void exportCsv(const Table& table, std::ostream& out);

}  // namespace jet
