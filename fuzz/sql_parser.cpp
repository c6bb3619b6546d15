// Any text given as SQL either parses or raises jet::Error; an expression
// that parses also evaluates (over a small row) to a value or a jet::Error.
// Nothing else may happen: no crash, no other exception, no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jet/sql/binder.h"
#include "jet/sql/evaluator.h"
#include "jet/sql/parser.h"

namespace {

std::vector<jet::ColumnDef> fuzzColumns() {
  std::vector<jet::ColumnDef> columns(3);
  columns[0].name = "n";
  columns[0].type = jet::ColumnType::Long;
  columns[1].name = "s";
  columns[1].type = jet::ColumnType::Text;
  columns[2].name = "f";
  columns[2].type = jet::ColumnType::Boolean;
  return columns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    jet::sql::parseStatement(text);
  } catch (const jet::Error&) {
  }
  try {
    static const std::vector<jet::ColumnDef> columns = fuzzColumns();
    jet::sql::ExprPtr e = jet::sql::parseExpression(text);
    jet::sql::ParameterSlots slots;
    const jet::sql::ColumnScope scope{&columns, "t", ""};
    slots.bind(*e, &scope);
    jet::sql::Bindings bindings;
    bindings.positional.assign(8, jet::Value::text("7"));
    const std::vector<jet::Value> parameters = slots.resolve(bindings);
    const jet::sql::Evaluator ev([](std::string_view a, std::string_view b) { return a.compare(b); },
                                 parameters);
    const jet::Row row = {jet::Value::longInt(3), jet::Value::text("abc"), jet::Value::boolean(true)};
    ev.evaluate(*e, row);
  } catch (const jet::Error&) {
  }
  return 0;
}
