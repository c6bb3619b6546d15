/*
 * Opens a Jet file and loads its tables on demand from the catalog. The constructor checks the
 * global usage map against the file length and reads the catalog, passing any Error to
 * rethrowNotingDamage. It then hands verifyTables to the file as its first-change check. Lookups
 * go through loadTable, which finds the catalog entry, keeps one TableImpl per TDEF page and
 * applies the entry's stored properties to the column definitions.
 */
#include "jet/database_impl.h"

#include <algorithm>

#include "jet/bytes.h"
#include "jet/column_properties.h"
#include "jet/index/collation.h"
#include "jet/usage_map.h"

namespace jet {

std::unique_ptr<Database> Database::open(const std::string& path, bool readOnly) {
  auto db = std::make_unique<DatabaseImpl>(PageFile::open(path, readOnly));
  // Damage recorded on the file during construction makes the open fail with 3049 and that text.
  if (const std::optional<std::string>& damage = db->file().damage()) throw Error(err::kDatabaseCorrupt, *damage);
  return db;
}

DatabaseImpl::DatabaseImpl(std::unique_ptr<PageFile> file) : file_(std::move(file)) {
  try {
    // This is noted instead of thrown, so the catalog is still read and its own errors get their
    // own prefix.
    if (const std::optional<uint32_t> page = pageInUseBeyondEnd(*file_))
      file_->noteDamage(file_->path() + ": the global usage map has page " + std::to_string(*page) +
                        " in use, beyond the end of the file (" + std::to_string(file_->pageCount()) +
                        " pages): the file was cut short");
    catalog_ = readCatalog(*file_);
  } catch (const Error& e) {
    file_->rethrowNotingDamage(e, "system catalog: ");
  }
  file_->setFirstChangeCheck([this] { verifyTables(); });
}

void DatabaseImpl::verifyTables() {
  for (const CatalogEntry& entry : catalog_) {
    // table() verifies page references only when a table is first loaded. A table already cached,
    // even one loaded through unverifiedTable, comes back unchecked.
    if (!entry.isTable()) continue;
    try {
      table(entry.name);
    } catch (const Error&) {
      // Noted as the file's damage by table(), which refuses the change.
    }
  }
}

// Text compares by its index key bytes, so ORDER BY gives exactly the order
// of the file's own text indexes.
int DatabaseImpl::compareText(std::string_view a, std::string_view b) const {
  return jet::compareText(a, b, format());
}

const CatalogEntry* DatabaseImpl::findTable(std::string_view name) const {
  for (const CatalogEntry& entry : catalog_)
    if (entry.isTable() && sameObjectName(entry.name, name)) return &entry;
  return nullptr;
}

std::vector<std::string> DatabaseImpl::tableNames(bool includeSystem) const {
  std::vector<std::string> names;
  for (const CatalogEntry& entry : catalog_)
    if (entry.isTable() && (includeSystem || !entry.isSystem())) names.push_back(entry.name);
  return names;
}

bool DatabaseImpl::hasTable(std::string_view name) const { return findTable(name) != nullptr; }

Table& DatabaseImpl::table(std::string_view name) { return loadTable(name, true); }

TableImpl& DatabaseImpl::unverifiedTable(std::string_view name) { return loadTable(name, false); }

TableImpl& DatabaseImpl::loadTable(std::string_view name, bool verify) {
  const CatalogEntry* entry = findTable(name);
  if (!entry)
    throw Error(err::kTableNotFound, "The Microsoft Jet database engine cannot find the input table or query '" +
                                         std::string(name) + "'. Make sure it exists and that its name is spelled correctly.");
  // The cache is keyed by TDEF page, so every name that finds this entry shares one object.
  auto it = tables_.find(entry->tdefPage());
  if (it == tables_.end()) {
    try {
      TableDefinition definition = readTableDefinition(*file_, entry->tdefPage());
      if (!entry->properties.empty()) {
        std::vector<ColumnDef> columns;
        for (const ColumnInfo& c : definition.columns) columns.push_back(c.def);
        // The properties are applied to plain ColumnDef copies, which are moved back into the
        // ColumnInfo entries in the same order.
        applyTableProperties(format(), entry->properties, columns);
        for (size_t i = 0; i < columns.size(); ++i) definition.columns[i].def = std::move(columns[i]);
      }
      auto loaded = std::make_unique<TableImpl>(*file_, entry->name, std::move(definition));
      // Verification happens before caching: a failure leaves nothing in tables_, so the next call
      // reads the definition again.
      if (verify) loaded->verifyPageReferences();
      it = tables_.emplace(entry->tdefPage(), std::move(loaded)).first;
    } catch (const Error& e) {
      file_->rethrowNotingDamage(e, "table '" + entry->name + "': ");
    }
  }
  return *it->second;
}

}  // namespace jet
