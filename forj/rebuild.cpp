#include "forj/rebuild.h"

#include <cstdio>
#include <string>
#include <vector>

#include "forj/command_runner.h"
#include "forj/diagnostics.h"
#include "forj/rule_store.h"

namespace forj {

namespace {

bool has_commands(const Name* name) {
  for (RuleLine* line = name->rule_lines; line; line = line->next)
    if (line->commands) return true;
  return false;
}

// The name's text before its last '.'; nothing for a name without one.
std::string base_of(const std::string& text) {
  std::size_t dot = text.rfind('.');
  return dot == std::string::npos ? std::string() : text.substr(0, dot);
}

// What "$<" names while the name's commands run: the source its suffix-rule search found,
// else the first dependant of the line whose commands run (for a single-colon name the line
// that holds the commands, then the others in order).
std::string first_source(const Name* name, const RuleLine* running) {
  if (name->implicit_source) return name->implicit_source->text;
  if (running) return running->dependants ? running->dependants->name->text : std::string();
  for (const RuleLine* line = name->rule_lines; line; line = line->next)
    if (line->commands && line->dependants) return line->dependants->name->text;
  for (const RuleLine* line = name->rule_lines; line; line = line->next)
    if (line->dependants) return line->dependants->name->text;
  return std::string();
}

// Rebuilds the name: touches it with -t, else sets "$?", "$@", "$*" and "$<" for this name
// and runs the commands of the one rule line, or of all of them.
void build(Make& make, Name* name, RuleLine* line, const std::vector<Name*>& out_of_date) {
  if (make.options.opt_touch) {
    touch_name(make, name);
    return;
  }
  // Built on the heap: a list of any length is kept whole. Only a command that uses "$?"
  // is held to the line's length, by the expansion.
  std::string joined;
  for (Name* d : out_of_date) {
    if (!joined.empty()) joined += ' ';
    joined += d->text;
  }
  make.macros.define_macro("?", joined);
  make.macros.define_macro("@", name->text);
  make.macros.define_macro("*", base_of(name->text));
  make.macros.define_macro("<", first_source(name, line));
  if (line) run_rule_commands(make, name, line);
  else run_all_commands(make, name);
}

// One name being made: where its walk through the dependants stands.
struct Frame {
  Name* name = nullptr;
  int depth = 0;
  RuleLine* line = nullptr;
  Dependant* next = nullptr;  // the dependant to make next, on this rule line
  std::int32_t newest = 1;
  std::vector<Name*> out_of_date;
  int double_colon_runs = 0;
};

// Steps before the dependants are made; false when the name needs no frame (already done).
bool begin(Make& make, Name* name) {
  if (name->has(name_flag::done)) return false;
  // Suffix rules add dependants that the cycle check never saw: a name met again while it
  // is being made would otherwise be walked for ever.
  if (name->has(name_flag::on_path)) fatal("circular dependency from `%s'", name->text.c_str());
  if (name->time == 0) read_time(make, name);
  if (make.options.opt_suffix_rules && !has_commands(name)) try_suffix_rules(make, name);
  if (!has_rule_lines(name) && name->time == 0) fatal("do not know how to make `%s'", name->text.c_str());
  return true;
}

// Steps after all the dependants are made; the name's result.
int finish(Make& make, Frame& frame) {
  Name* name = frame.name;
  name->flags |= name_flag::done;
  const Options& o = make.options;
  if (o.opt_question) {
    if (name->time < frame.newest) {
      name->time = make.host->now();
      return 1;
    }
    return 0;
  }
  if (!name->has(name_flag::double_colon) && (name->time < frame.newest || o.opt_all)) {
    build(make, name, nullptr, frame.out_of_date);
    name->time = make.host->now();
    return 0;
  }
  if (frame.depth == 0 && frame.double_colon_runs == 0) {
    std::printf("%s: `%s' is up to date\n", program_name, name->text.c_str());
  }
  return 0;
}

// The end of one rule line: a double-colon line is built on its own.
void end_rule_line(Make& make, Frame& frame) {
  const Options& o = make.options;
  Name* name = frame.name;
  if (!o.opt_question && name->has(name_flag::double_colon) && (o.opt_all || name->time < frame.newest)) {
    build(make, name, frame.line, frame.out_of_date);
    frame.newest = 1;
    frame.out_of_date.clear();
    ++frame.double_colon_runs;
  }
}

}  // namespace

void read_time(Make& make, Name* name) {
  FileTime found = make.host->file_time(name->text);
  switch (found.kind) {
    case FileTime::found:
      name->time = found.time;
      break;
    case FileTime::missing:
      name->time = 0;
      break;
    case FileTime::failed:
      fatal("cannot open `%s'; error %d", name->text.c_str(), found.error);
  }
}

bool try_suffix_rules(Make& make, Name* name) {
  const std::string& text = name->text;
  std::size_t dot = text.rfind('.');
  if (dot == std::string::npos) return false;
  std::string target_suffix = text.substr(dot);
  std::string base = text.substr(0, dot);

  Name* suffixes = make.names.lookup(".SUFFIXES");
  if (!suffixes || !has_rule_lines(suffixes)) return false;
  for (RuleLine* line = suffixes->rule_lines; line; line = line->next) {
    for (Dependant* s = line->dependants; s; s = s->next) {
      const std::string& source_suffix = s->name->text;
      if (source_suffix.size() + target_suffix.size() + 1 >= line_buffer_size) fatal("suffix rule too long");
      Name* rule = make.names.find_name(source_suffix + target_suffix);
      if (!has_rule_lines(rule)) continue;
      if (source_suffix.size() + base.size() + 1 >= line_buffer_size) fatal("implicit name too long");
      Name* source = make.names.find_name(base + source_suffix);
      if (source->time == 0) read_time(make, source);
      if (source->time == 0) continue;
      DependantList list;
      make.names.add_dependant(source, list);
      add_rule_line(make, name, list.head, rule->rule_lines->commands, false);
      name->implicit_source = source;
      return true;
    }
  }
  return false;
}

void touch_name(Make& make, Name* name) {
  const Options& o = make.options;
  if (!o.opt_execute || !o.opt_silent) std::printf("    touch(`%s')\n", name->text.c_str());
  if (o.opt_execute && !make.host->touch(name->text))
    std::printf("%s: `%s' not touched\n", program_name, name->text.c_str());
}

int make_name(Make& make, Name* top, int depth) {
  if (!begin(make, top)) return 0;
  // An explicit stack instead of recursion: chains of many thousands of targets must not
  // run out of stack.
  std::vector<Frame> stack;
  auto push = [&](Name* name, int at_depth) {
    name->flags |= name_flag::on_path;
    RuleLine* line = name->rule_lines;
    Frame frame;
    frame.name = name;
    frame.depth = at_depth;
    frame.line = line;
    frame.next = line ? line->dependants : nullptr;
    stack.push_back(std::move(frame));
  };
  push(top, depth);
  int result = 0;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next) {
      Name* below = frame.next->name;
      if (begin(make, below)) {
        push(below, frame.depth + 1);  // frame is not used again before it returns
        continue;
      }
      // Already made: compare at once.
    } else if (frame.line) {
      end_rule_line(make, frame);
      frame.line = frame.line->next;
      frame.next = frame.line ? frame.line->dependants : nullptr;
      continue;
    } else {
      frame.name->flags &= static_cast<std::uint8_t>(~name_flag::on_path);
      result = finish(make, frame);
      stack.pop_back();
      if (stack.empty()) break;
    }
    // The dependant at stack.back().next has been made: weigh its time.
    Frame& parent = stack.back();
    Name* made = parent.next->name;
    if (parent.name->time < made->time || make.options.opt_all) parent.out_of_date.push_back(made);
    if (made->time > parent.newest) parent.newest = made->time;
    parent.next = parent.next->next;
  }
  return result;
}

}  // namespace forj
