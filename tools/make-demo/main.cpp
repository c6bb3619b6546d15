// make-demo: builds a demo installation of Bramlo under one folder.
//
//   make-demo ROOT --order-host HOST:PORT --order-user USER
//             --hosting-domain HOST:PORT --hosting-user USER
//             --hosting-password PASSWORD [--jet4]
//
// ROOT/work      working folder: mvctl_web.mdb and bramlo.ini
// ROOT/server    server folder: mervod.mdb and the three update databases
// ROOT/download  download folder for order files
// ROOT/order-ftp root of the order server: waiting order files, /updates/,
//                /updates/customer/
// ROOT/hosting-ftp root of the hosting server, with the distributor's folder
//
// The databases are Jet3 (Access 97) unless --jet4 asks for Access 2000.
// The order-server password is the installation's prefix "#" followed by
// the user name, since the demo options carry no password row.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "demo_data.h"
#include "demo_schema.h"
#include "jet/dao.h"
#include "order_files.h"

namespace fs = std::filesystem;
using jet::dao::DBEngine;

namespace {

constexpr const char* kPasswordPrefix = "#";

struct Arguments {
  fs::path root;
  std::map<std::string, std::string> values;
  jet::Format format = jet::Format::Jet3;
};

Arguments parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--jet4") {
      args.format = jet::Format::Jet4;
    } else if (a.rfind("--", 0) == 0 && i + 1 < argc) {
      args.values[a.substr(2)] = argv[++i];
    } else if (args.root.empty()) {
      args.root = a;
    } else {
      throw std::invalid_argument("unexpected argument " + a);
    }
  }
  for (const char* key : {"order-host", "order-user", "hosting-domain", "hosting-user", "hosting-password"}) {
    if (!args.values.count(key)) throw std::invalid_argument(std::string("missing --") + key);
  }
  if (args.root.empty()) throw std::invalid_argument("missing ROOT folder");
  return args;
}

std::shared_ptr<jet::dao::Database> createWithTables(const fs::path& file, jet::Format format,
                                                     const std::vector<demo::TableLayout>& tables) {
  fs::remove(file);
  auto db = DBEngine::CreateDatabase(file.string(), format);
  for (const demo::TableLayout& t : tables) db->AppendTableDef(demo::tableDef(t));
  return db;
}

void writeIni(const fs::path& file, const Arguments& args) {
  {
    std::ofstream out(file, std::ios::trunc);
    out << "siteDomain=" << args.values.at("hosting-domain") << "\n"
        << "adminUser=" << args.values.at("hosting-user") << "\n"
        << "adminPassword=" << args.values.at("hosting-password") << "\n"
        << "passwordPrefix=" << kPasswordPrefix << "\n";
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

void make(const Arguments& args) {
  const fs::path root = fs::absolute(args.root);
  const fs::path work = root / "work", server = root / "server", download = root / "download";
  const fs::path orders = root / "order-ftp", hosting = root / "hosting-ftp";
  for (const fs::path& p : {work, server, download, orders / "updates" / "customer",
                            hosting / "sites" / args.values.at("hosting-domain") / "database" /
                                args.values.at("order-user")}) {
    fs::create_directories(p);
  }

  writeIni(work / "bramlo.ini", args);
  auto control = createWithTables(work / "mvctl_web.mdb", args.format, {demo::localControlTable()});
  {
    auto rs = control->OpenRecordset("LocalControl");
    demo::appendRow(*rs, demo::columnNames(demo::localControlTable()),
                    {jet::Value::text(server.string()), jet::Value::text(download.string()),
                     jet::Value::text(args.values.at("order-user")),
                     jet::Value::text(args.values.at("order-host"))});
    rs->Close();
  }
  control->Close();

  auto distributor = createWithTables(server / "mervod.mdb", args.format, demo::distributorTables());
  const auto customers = demo::fillDistributor(
      *distributor, {args.values.at("order-host"), args.values.at("order-user")});
  distributor->Close();

  createWithTables(server / "mervod_webU.mdb", args.format, demo::webUpdateTables())->Close();
  createWithTables(server / "custUpdate.mdb", args.format, demo::customerUpdateTables())->Close();
  createWithTables(server / "mervod_update99.mdb", args.format, demo::salespersonUpdateTables())->Close();

  demo::writeOrderFiles(orders, demo::demoOrderFiles(customers));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Arguments args = parse(argc, argv);
    make(args);
    std::cout << "Demo installation made in " << fs::absolute(args.root).string() << "\n";
    return 0;
  } catch (const jet::Error& e) {
    std::cerr << "make-demo: " << e.description() << " (" << e.number() << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "make-demo: " << e.what() << "\n";
  }
  return 1;
}
