#include "jet/database_impl.h"

#include <algorithm>

#include "jet/bytes.h"
#include "jet/column_properties.h"
#include "jet/index/collation.h"

namespace jet {

std::unique_ptr<Database> Database::open(const std::string& path, bool readOnly) {
  return std::make_unique<DatabaseImpl>(PageFile::open(path, readOnly));
}

DatabaseImpl::DatabaseImpl(std::unique_ptr<PageFile> file) : file_(std::move(file)) {
  try {
    catalog_ = readCatalog(*file_);
  } catch (const Error& e) {
    rethrowNamingFile(e, file_->path(), "system catalog: ");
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

Table& DatabaseImpl::table(std::string_view name) {
  const CatalogEntry* entry = findTable(name);
  if (!entry)
    throw Error(err::kTableNotFound, "The Microsoft Jet database engine cannot find the input table or query '" +
                                         std::string(name) + "'. Make sure it exists and that its name is spelled correctly.");
  auto it = tables_.find(entry->tdefPage());
  if (it == tables_.end()) {
    try {
      TableDefinition definition = readTableDefinition(*file_, entry->tdefPage());
      if (!entry->properties.empty()) {
        std::vector<ColumnDef> columns;
        for (const ColumnInfo& c : definition.columns) columns.push_back(c.def);
        applyTableProperties(format(), entry->properties, columns);
        for (size_t i = 0; i < columns.size(); ++i) definition.columns[i].def = std::move(columns[i]);
      }
      auto loaded = std::make_unique<TableImpl>(*file_, entry->name, std::move(definition));
      it = tables_.emplace(entry->tdefPage(), std::move(loaded)).first;
    } catch (const Error& e) {
      rethrowNamingFile(e, file_->path(), "table '" + entry->name + "': ");
    }
  }
  return *it->second;
}

}  // namespace jet
