/*
 * Keeps macros in a deque, whose growth never moves a record, so the list links and index entries
 * stay valid.
 */
#include "forj/macro_table.h"

#include <new>

#include "forj/diagnostics.h"

namespace forj {

Macro* MacroTable::define_macro(std::string_view name, std::string_view value) {
  try {
    if (Macro* macro = find_macro(name)) {
      macro->value.assign(value);
      return macro;
    }
    Macro& macro = records_.emplace_back();
    macro.name.assign(name);
    macro.value.assign(value);
    // The index views the record's own copy of the name, so that must be filled in first.
    index_.add(macro.name, &macro);
    macro.next = head_;
    head_ = &macro;
    return &macro;
  } catch (const std::bad_alloc&) { fatal("no memory for macro"); }
}

Macro* MacroTable::find_macro(std::string_view name) const {
  return index_.find(name);
}

std::string_view MacroTable::macro_value(std::string_view name) const {
  Macro* macro = find_macro(name);
  // The view holds only until the macro is redefined.
  return macro ? std::string_view(macro->value) : std::string_view();
}

}  // namespace forj
