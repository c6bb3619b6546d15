// Order files as the web ordering system leaves them on the order server.
//
// Name: sender number (6 digits), "-", kind ("0" salesperson, "1" customer),
// "-", date YYYYMMDD, "-", time HHMMSS, ".rmt"; 28 characters.
// Content: single-byte text, CR LF line ends, one item per line; a header
// "H" + customer number + "~" + entry code + "~" + comment starts an order,
// and every other non-empty item is one order line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "demo_data.h"

namespace demo {

struct OrderFile {
  std::string name;
  std::string content;
};

// A few waiting order files: a salesperson's file with orders of two of
// their customers, two customers' own files, and one from a salesperson
// number the distributor database does not know.
std::vector<OrderFile> demoOrderFiles(const std::vector<DemoCustomer>& customers);

void writeOrderFiles(const std::filesystem::path& folder, const std::vector<OrderFile>& files);

}  // namespace demo
