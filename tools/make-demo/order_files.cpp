#include "order_files.h"

#include <cstdio>
#include <fstream>

namespace demo {

namespace {

std::string six(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06d", n);
  return buf;
}

// The texts are built by appending, not by chains of operator+ starting
// from a literal: GCC 12 at -O3 warns (-Wrestrict) about the inlined copies
// of such chains although they are correct.
std::string fileName(int sender, bool salesperson, const char* dateTime) {
  std::string name = six(sender);
  name.append(salesperson ? "-0-" : "-1-").append(dateTime).append(".rmt");
  return name;
}

// Order lines: quoted item number, quantity and unit.
std::string lines(int first, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out.append("\"").append(std::to_string(first + i * 3)).append(" ");
    out.append(std::to_string(1 + i % 4)).append(" CS\"\r\n");
  }
  return out;
}

// A header line for `customer`, then the order lines.
std::string order(int customer, const char* header, const std::string& orderLines) {
  std::string text = "H";
  text.append(six(customer)).append(header).append("\r\n").append(orderLines);
  return text;
}

}  // namespace

std::vector<OrderFile> demoOrderFiles(const std::vector<DemoCustomer>& customers) {
  std::vector<const DemoCustomer*> ofSalesperson1;
  for (const DemoCustomer& c : customers) {
    if (c.salesperson == 1) ofSalesperson1.push_back(&c);
  }
  const DemoCustomer& a = *ofSalesperson1.at(0);
  const DemoCustomer& b = *ofSalesperson1.at(1);
  const DemoCustomer& c = customers.at(10);
  const DemoCustomer& d = customers.at(40);

  std::vector<OrderFile> files;
  files.push_back({fileName(1, true, "20240305-153012"),
                   order(a.number, "~A~Deliver Monday", lines(100004, 3)) +
                       order(b.number, "~A~ ", lines(100120, 2))});
  files.push_back({fileName(c.number, false, "20240305-160245"),
                   order(c.number, "~W~Please call before delivery", lines(100200, 4))});
  files.push_back({fileName(d.number, false, "20240306-081500"),
                   order(d.number, "~W~Back door, ring bell, thanks", lines(100033, 1))});
  files.push_back({fileName(99, true, "20240306-091133"), order(a.number, "~A~", lines(100301, 2))});
  return files;
}

void writeOrderFiles(const std::filesystem::path& folder, const std::vector<OrderFile>& files) {
  for (const OrderFile& f : files) {
    std::ofstream out(folder / f.name, std::ios::binary);
    out << f.content;
  }
}

}  // namespace demo
