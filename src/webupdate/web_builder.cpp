/*
 * Names the three server-folder files of a web build and runs the build against a working copy of
 * mervod_webU.mdb. Content steps run in order, each preceded by its progress caption. Publishing
 * comes only after both databases are closed. The shared tally collects dropped rows from every
 * step and becomes the returned report.
 */
#include "webupdate/web_builder.h"

#include "builders/working_copy.h"
#include "jet/dao.h"

namespace webupdate {

using jet::dao::DBEngine;

WebBuildFiles WebBuildFiles::in(const std::string& serverFolder) {
  // Plain concatenation, so a folder "/srv/shop/" gives "/srv/shop/mervod.mdb".
  return WebBuildFiles{serverFolder + "mervod.mdb", serverFolder + "mervod_webU.mdb",
                       serverFolder + "web1.mdb"};
}

bool tableCheckHost(const std::string& databasePath) {
  auto db = DBEngine::OpenDatabase(databasePath, true);
  for (const jet::dao::TableDef& t : db->TableDefs()) {
    if (t.Name == "Cust_Order") return true;
  }
  return false;
}

std::string createUpdateDatabaseFile(const WebBuildFiles& files, const ContentOptions& options,
                                     const WebChoices& choices, BuildProgress& progress) {
  progress.step("Delete Previous Entries ...");
  builders::WorkingCopy work(files.webDatabasePath);
  builders::CopyTally tally;
  {
    // The enclosing scope ends the source and target handles before publish compacts the working
    // copy.
    auto source = DBEngine::OpenDatabase(files.databasePath, true);
    auto target = work.open();
    WebContent content(*source, *target, options, choices,
                       [&progress](int64_t rows) { progress.rowsRead(rows); }, tally);
    content.emptyTables();

    progress.step("Loading items ...");
    progress.showCounter();
    content.copyItems();
    progress.step("Loading customers ...");
    content.copyCustomers();
    progress.step("Loading Other Options ...");
    content.writeDistributor();
    progress.step("Load category");
    content.copySalesCategories();
    progress.step("Load classes");
    content.copyPriceClasses();
    // Opens the source database again just to look for Cust_Order. The customer-order step is
    // captioned and run only when that table exists.
    if (tableCheckHost(files.databasePath)) {
      progress.step("Load Customer Orders");
      content.copyCustomerOrders();
    }
    target->Close();
    source->Close();
  }
  progress.step("Compacting database ...");
  work.publish(files.compactPath);
  return tally.report();
}

}  // namespace webupdate
