/*
 * Creates the rule store's records and appends them to lists through tail pointers. The deques
 * only grow at the end, so plain pointers between records last as long as the table.
 */
#include "forj/name_table.h"

#include <new>

#include "forj/diagnostics.h"

namespace forj {

Name* NameTable::find_name(std::string_view text) {
  if (Name* name = lookup(text)) return name;
  try {
    Name& name = names_.emplace_back();
    name.text.assign(text);
    // The key must view the record's copy: the caller's text may be a reused line buffer or a
    // temporary string.
    index_.add(name.text, &name);
    if (tail_) tail_->next = &name;
    else head_ = &name;
    tail_ = &name;
    return &name;
  } catch (const std::bad_alloc&) { fatal("no memory for name"); }
}

Name* NameTable::lookup(std::string_view text) const {
  return index_.find(text);
}

void NameTable::add_dependant(Name* name, DependantList& list) {
  try {
    Dependant& dependant = dependants_.emplace_back();
    dependant.name = name;
    if (list.tail) list.tail->next = &dependant;
    else list.head = &dependant;
    list.tail = &dependant;
  } catch (const std::bad_alloc&) { fatal("no memory for dependant"); }
}

void NameTable::add_command(std::string_view text, CommandList& list) {
  // Only the final line end goes: a continued line "\tcc a\n b\n" is stored as "cc a\n b".
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  try {
    Command& command = commands_.emplace_back();
    command.text.assign(text);
    if (list.tail) list.tail->next = &command;
    else list.head = &command;
    list.tail = &command;
  } catch (const std::bad_alloc&) { fatal("no memory for command"); }
}

// The caller links the line to its name. Targets sharing the lists still need separate lines,
// since each has its own next.
RuleLine* NameTable::new_rule_line(Dependant* dependants, Command* commands) {
  try {
    RuleLine& line = rule_lines_.emplace_back();
    line.dependants = dependants;
    line.commands = commands;
    return &line;
  } catch (const std::bad_alloc&) { fatal("no memory for line"); }
}

}  // namespace forj
