// Resolves the names of an expression against one table and gives every
// parameter a slot.
//
// As in Jet, a name that is no column of the table (nor qualified by the
// table's name or alias) is a parameter: the caller must bind a value to it
// by name, or the statement fails with 3061 "Too few parameters".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/sql/ast.h"

namespace jet::sql {

// Values bound to a statement: `?` markers take `positional` in order of
// appearance; named parameters take the value bound to their name (without
// regard to case).
struct Bindings {
  std::vector<Value> positional;
  std::vector<std::pair<std::string, Value>> named;
};

// The columns a name can refer to.
struct ColumnScope {
  const std::vector<ColumnDef>* columns = nullptr;
  std::string table;
  std::string alias;
};

class ParameterSlots {
 public:
  // Binds every name of `e` (recursively) in `scope` (null: no columns) and
  // gives its parameters slots.
  void bind(Expr& e, const ColumnScope* scope);
  // One value per slot. Raises 3061 naming how many values are missing.
  std::vector<Value> resolve(const Bindings& bindings) const;

 private:
  struct Slot {
    int position = -1;  // `?` marker number, or -1 for a named parameter
    std::string name;
  };
  int namedSlot(const std::string& name);
  std::vector<Slot> slots_;
  int nextPosition_ = 0;
};

// Position of `name` among `columns` without regard to case, or -1.
int findColumn(const std::vector<ColumnDef>& columns, std::string_view name);

}  // namespace jet::sql
