// bramlo-db sql FILE "STATEMENT" [--param VALUE ...]: runs one statement.
// Each --param binds the next `?` marker, as text (Jet converts it where a
// number is compared or stored). A SELECT prints its rows as CSV the way
// `export` does; any other statement prints the number of rows affected.
#include <algorithm>
#include <iostream>
#include <ostream>

#include "command.h"
#include "jet/csv_export.h"
#include "jet/sql/database_path.h"
#include "jet/sql/executor.h"
#include "jet/sql/lexer.h"

namespace bramlo_db {
namespace {

int runSql(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2 || args.size() % 2 != 0) return usageError("sql");
  jet::sql::Bindings bindings;
  for (size_t i = 2; i < args.size(); i += 2) {
    if (args[i] != "--param") return usageError("sql");
    bindings.positional.push_back(jet::Value::text(args[i + 1]));
  }
  const std::string& statement = args[1];
  // A value no marker takes would be dropped without a word.
  const auto tokens = jet::sql::tokenize(statement);
  const auto markers = static_cast<size_t>(std::count_if(tokens.begin(), tokens.end(), [](const auto& t) {
    return t.kind == jet::sql::Token::Kind::Parameter;
  }));
  if (bindings.positional.size() > markers) {
    std::cerr << "bramlo-db: " << bindings.positional.size() << " --param values given, but the statement has "
              << markers << " ? marker" << (markers == 1 ? "" : "s") << "\n";
    return 2;
  }
  const bool isSelect = jet::sql::startsWithKeyword(statement, "select");
  auto db = jet::sql::openDatabaseFile(args[0], isSelect);
  jet::sql::Executor executor(*db);
  if (!isSelect) {
    const jet::sql::Executor::Outcome outcome = executor.execute(statement, bindings, true);
    out << outcome.affected << "\n";
    if (outcome.dropped > 0) {
      out << outcome.dropped << (outcome.dropped == 1 ? " row" : " rows")
          << " dropped: " << outcome.firstDropReason << "\n";
    }
    db->flush();
    return 0;
  }
  const jet::sql::ResultSet rs = executor.query(statement, bindings);
  std::string line;
  for (size_t i = 0; i < rs.columns.size(); ++i) {
    if (i) line += ',';
    line += rs.columns[i].name;
  }
  out << line << "\n";
  for (const jet::Row& row : rs.rows) {
    line.clear();
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) line += ',';
      line += jet::csvField(row[i]);
    }
    out << line << "\n";
  }
  return 0;
}

const CommandRegistration registration({"sql", "FILE STATEMENT [--param VALUE ...]",
                                        "run one SQL statement", runSql});

}  // namespace
}  // namespace bramlo_db
