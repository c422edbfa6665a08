// The macro table: a list with the most recently created macro first (the order of the -p
// listing), with an index beside it because every expansion looks names up.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "forj/text_index.h"

namespace forj {

struct Macro {
  Macro* next = nullptr;
  std::string name;            // compared exactly
  std::string value;           // unexpanded
  bool busy = false;           // set while the value is being expanded
  std::uint64_t empty_in = 0;  // the expansion in which the value gave nothing
};

class MacroTable {
 public:
  MacroTable() = default;
  MacroTable(const MacroTable&) = delete;
  MacroTable& operator=(const MacroTable&) = delete;

  // A redefinition replaces the value and keeps the macro's place in the list.
  Macro* define_macro(std::string_view name, std::string_view value);
  Macro* find_macro(std::string_view name) const;
  // Empty text when the macro is not defined.
  std::string_view macro_value(std::string_view name) const;
  // Newest first.
  Macro* first() const { return head_; }

 private:
  std::deque<Macro> records_;
  Macro* head_ = nullptr;
  TextIndex<Macro> index_;  // views the records' names
};

}  // namespace forj
