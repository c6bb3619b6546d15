// Reading a written .mdb file back with the two independent readers,
// mdbtools (mdb-export) and mdb-reader (tests/node/export.mjs), beside our
// own export, so that a test can require all three to see what it wrote.
#pragma once

#include <string>
#include <vector>

namespace readback {

using CsvRow = std::vector<std::string>;

// RFC 4180 records: quoted fields may hold quotes (doubled) and line breaks.
std::vector<CsvRow> parseCsv(const std::string& text);

// Cells agree when equal as text, as numbers (to 1e-6 relative), or as
// "YYYY-MM-DD HH:MM:SS" instants.
bool sameCell(const std::string& expected, const std::string& actual);

// The table as each reader prints it (header row first).
std::vector<CsvRow> mdbExport(const std::string& file, const std::string& table);
std::vector<CsvRow> mdbReaderExport(const std::string& file, const std::string& table);
std::vector<CsvRow> engineExport(const std::string& file, const std::string& table);

// User table names as each independent reader lists them, sorted.
std::vector<std::string> mdbToolsTables(const std::string& file);
std::vector<std::string> mdbReaderTables(const std::string& file);

// Requires mdb-export, mdb-reader and our engine to read `table` as
// `expected` (header row first). With `anyOrder` the data rows are compared
// as a multiset.
void expectTableReads(const std::string& file, const std::string& table,
                      const std::vector<CsvRow>& expected, bool anyOrder = false);

// Requires the two independent readers to read `table` exactly as our
// engine does (rows as a multiset).
void expectReadersAgree(const std::string& file, const std::string& table);

}  // namespace readback
