/*
 * Walks an expression tree once per scope, resolving column names against one table's columns and
 * turning every other name into a named parameter, while each parameter node that has no slot yet
 * takes the next positional number. All slots collect in slots_ in the order the walk meets them,
 * so every expression of a statement must be bound before resolve is called. resolve then maps the
 * caller's Bindings to one value per slot, or raises with the count of values that are missing.
 */
#include "jet/sql/binder.h"

#include "jet/sql/errors.h"
#include "jet/sql/lexer.h"

namespace jet::sql {

// A linear scan where the first match wins, so two columns whose names differ only in case both
// resolve to the earlier one.
int findColumn(const std::vector<ColumnDef>& columns, std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (equalsNoCase(columns[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Named parameters share a slot: a second use of the same name, in any case, returns the existing
// slot, so one bound value serves both. Positional slots (position >= 0) are never matched by
// name.
int ParameterSlots::namedSlot(const std::string& name) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].position < 0 && equalsNoCase(slots_[i].name, name)) return static_cast<int>(i);
  }
  slots_.push_back(Slot{-1, name});
  return static_cast<int>(slots_.size() - 1);
}

void ParameterSlots::bind(Expr& e, const ColumnScope* scope) {
  switch (e.kind) {
    case Expr::Kind::Column: {
      // An unqualified name always fits; a qualified one must match the table name or a non-empty
      // alias. With a null scope, a qualified name never fits and becomes a parameter.
      const bool qualifierFits =
          e.qualifier.empty() ||
          (scope && (equalsNoCase(e.qualifier, scope->table) ||
                     (!scope->alias.empty() && equalsNoCase(e.qualifier, scope->alias))));
      const int column = scope && qualifierFits ? findColumn(*scope->columns, e.name) : -1;
      if (column >= 0) {
        e.column = column;
        return;
      }
      // The parameter keeps the qualifier, so `t.Price` in a statement over table `u` must be
      // bound under the name "t.Price".
      const std::string name = e.qualifier.empty() ? e.name : e.qualifier + "." + e.name;
      e.kind = Expr::Kind::Parameter;
      e.name = name;
      e.slot = namedSlot(name);
      return;
    }
    case Expr::Kind::Parameter:
      // A node that already has a slot keeps it, so binding the same tree again adds no slots;
      // each node without one gets the next position in walk order.
      if (e.slot < 0) {
        slots_.push_back(Slot{nextPosition_++, {}});
        e.slot = static_cast<int>(slots_.size() - 1);
      }
      return;
    default:
      // Every other kind only binds its arguments; a literal has none.
      for (auto& a : e.args) bind(*a, scope);
  }
}

std::vector<Value> ParameterSlots::resolve(const Bindings& bindings) const {
  std::vector<Value> values(slots_.size());
  size_t missing = 0;
  std::vector<std::string> unknownNames;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.position >= 0) {
      // A slot whose position lies beyond the positional values given counts as missing.
      if (static_cast<size_t>(s.position) < bindings.positional.size()) {
        values[i] = bindings.positional[static_cast<size_t>(s.position)];
      } else {
        ++missing;
      }
      continue;
    }
    bool found = false;
    // The first binding whose name matches, in any case, wins; bindings no slot asks for are
    // ignored.
    for (const auto& [name, value] : bindings.named) {
      if (equalsNoCase(name, s.name)) {
        values[i] = value;
        found = true;
        break;
      }
    }
    if (!found) {
      ++missing;
      unknownNames.push_back(s.name);
    }
  }
  // This is raised only after every slot has been checked, so the count covers all gaps. For
  // example, two `?` with one positional value and an unbound name "x" give missing = 2 and names
  // ["x"].
  if (missing > 0) throw tooFewParameters(missing, unknownNames);
  return values;
}

}  // namespace jet::sql
