#include "forj/rule_store.h"

#include <vector>

#include "forj/diagnostics.h"

namespace forj {

void add_rule_line(Make& make, Name* name, Dependant* dependants, Command* commands, bool double_colon) {
  bool special = !name->text.empty() && name->text.front() == '.';
  if (special && !dependants && !commands) {
    name->rule_lines = nullptr;
    name->last_rule_line = nullptr;
    // With no rule lines left the name is neither kind any more.
    name->flags &= static_cast<std::uint8_t>(~(name_flag::has_rules | name_flag::double_colon));
    return;
  }
  if (commands && !name->has(name_flag::double_colon)) {
    bool has_commands = false;
    for (RuleLine* line = name->rule_lines; line; line = line->next)
      if (line->commands) has_commands = true;
    if (has_commands) {
      if (special && !dependants) {
        name->rule_lines->commands = commands;
        return;
      }
      syntax_error(make.line_number, "commands defined twice for target %s", name->text.c_str());
    }
  }
  if (name->rule_lines && name->has(name_flag::double_colon) != double_colon)
    syntax_error(make.line_number, "inconsistent rules for target %s", name->text.c_str());

  RuleLine* line = make.names.new_rule_line(dependants, commands);
  if (name->last_rule_line) name->last_rule_line->next = line;
  else name->rule_lines = line;
  name->last_rule_line = line;
  name->flags |= name_flag::has_rules;
  if (double_colon) name->flags |= name_flag::double_colon;
}

void check_cycles(Make& make) {
  // A depth-first walk with an explicit stack, so that long chains of targets need no deep
  // recursion. A name whose walk found no cycle is not walked again: nothing below it can
  // lead back onto a path, so the first name reported is the same as for a full walk.
  struct Visit {
    Name* name;
    RuleLine* line;
    Dependant* next;
  };
  std::vector<Visit> path;
  auto enter = [&](Name* name) {
    if (name->has(name_flag::on_path)) fatal("circular dependency from `%s'", name->text.c_str());
    name->flags |= name_flag::on_path;
    RuleLine* line = name->rule_lines;
    path.push_back({name, line, line ? line->dependants : nullptr});
  };
  for (Name* start = make.names.first(); start; start = start->next) {
    if (start->has(name_flag::checked)) continue;
    enter(start);
    while (!path.empty()) {
      Visit& top = path.back();
      if (top.next) {
        Name* below = top.next->name;
        top.next = top.next->next;
        if (!below->has(name_flag::checked)) enter(below);
        continue;
      }
      if (top.line && top.line->next) {
        top.line = top.line->next;
        top.next = top.line->dependants;
        continue;
      }
      top.name->flags &= static_cast<std::uint8_t>(~name_flag::on_path);
      top.name->flags |= name_flag::checked;
      path.pop_back();
    }
  }
}

void mark_precious(Make& make) {
  Name* precious = make.names.lookup(".PRECIOUS");
  if (!precious) return;
  for (RuleLine* line = precious->rule_lines; line; line = line->next)
    for (Dependant* d = line->dependants; d; d = d->next) d->name->flags |= name_flag::precious;
}

}  // namespace forj
