// An open database file: the catalog and its tables.
//
// Reading (open, table lookup, names) lives in database.cpp; creating tables
// and indexes and dropping tables in the writer's files.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/catalog.h"
#include "jet/database.h"
#include "jet/index/btree.h"
#include "jet/page_file.h"
#include "jet/table_impl.h"

namespace jet {

class DatabaseImpl final : public Database {
 public:
  // Reads the catalog. Damage the open finds (file().damage()) does not
  // refuse it here, as Database::open does: check and repair open damaged
  // files to say what is wrong and to save what is left.
  explicit DatabaseImpl(std::unique_ptr<PageFile> file);

  Format format() const override { return file_->format(); }
  const std::string& path() const override { return file_->path(); }
  int compareText(std::string_view a, std::string_view b) const override;

  std::vector<std::string> tableNames(bool includeSystem = false) const override;
  bool hasTable(std::string_view name) const override;
  Table& table(std::string_view name) override;
  // The table as its definition has it, without the look at its usage maps
  // table() takes (which refuses a table whose reach leaves the file), for
  // salvaging what it still holds.
  TableImpl& unverifiedTable(std::string_view name);

  Table& createTable(const std::string& name, const std::vector<ColumnDef>& columns) override;
  void createIndex(std::string_view table, const IndexDef& index) override;
  // Adds an index whose entries are already known (compaction copies the
  // source file's stored keys with the rows' new ids).
  // REQUIRES: entries sorted by (key, row), one per indexed row of the table.
  void createIndexWithEntries(std::string_view table, const IndexDef& index,
                              std::span<const IndexRowEntry> entries);
  void dropTable(std::string_view name) override;
  using Database::flush;
  void flush(Durability durability) override { file_->flush(durability); }
  void setWriteBackDurability(Durability durability) override { file_->setWriteBackDurability(durability); }
  void setDurability(Durability durability) override { file_->setDurability(durability); }

  PageFile& file() { return *file_; }
  // For the writer: the catalog as read at open, kept in step by it.
  std::vector<CatalogEntry>& catalog() { return catalog_; }
  // Forgets loaded tables so the next table() call rereads their TDEF.
  void forgetTables() { tables_.clear(); }

 private:
  const CatalogEntry* findTable(std::string_view name) const;
  TableImpl& loadTable(std::string_view name, bool verify);
  // Loads every table, so that one whose reach leaves the file is noted as
  // damage before a change builds on the file.
  void verifyTables();

  std::unique_ptr<PageFile> file_;
  std::vector<CatalogEntry> catalog_;
  std::map<uint32_t, std::unique_ptr<TableImpl>> tables_;  // by TDEF page
};

}  // namespace jet
