// The rule store: every name met in the makefile, with its rule lines, dependants and
// commands. Names stay in creation order (the order of the -p listing and of the cycle
// check); an index beside the list keeps lookups fast for makefiles of many targets.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "forj/text_index.h"

namespace forj {

struct Name;

struct Command {
  Command* next = nullptr;
  std::string text;  // as written, without the leading tab and blanks, macros unexpanded
};

struct Dependant {
  Dependant* next = nullptr;
  Name* name = nullptr;
};

// The dependant and command lists may be shared by several names: all targets of one
// makefile line point to the same lists.
struct RuleLine {
  RuleLine* next = nullptr;
  Dependant* dependants = nullptr;
  Command* commands = nullptr;
};

namespace name_flag {
inline constexpr std::uint8_t on_path = 0x01;  // on the current path of a walk
inline constexpr std::uint8_t done = 0x02;     // made in this run
inline constexpr std::uint8_t has_rules = 0x04;
inline constexpr std::uint8_t precious = 0x08;
inline constexpr std::uint8_t double_colon = 0x10;
inline constexpr std::uint8_t checked = 0x20;  // the cycle check found nothing below it
}  // namespace name_flag

struct Name {
  Name* next = nullptr;
  std::string text;  // compared exactly
  RuleLine* rule_lines = nullptr;
  RuleLine* last_rule_line = nullptr;
  std::int32_t time = 0;  // seconds; 0: not read yet, or no such file
  std::uint8_t flags = 0;
  Name* implicit_source = nullptr;  // the source its own suffix-rule search found: its "$<"

  bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
};

// Lists under construction keep their tail, so that appending stays cheap.
struct DependantList {
  Dependant* head = nullptr;
  Dependant* tail = nullptr;
};

struct CommandList {
  Command* head = nullptr;
  Command* tail = nullptr;
};

class NameTable {
 public:
  NameTable() = default;
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  // The name's record, appended to the list when it is new.
  Name* find_name(std::string_view text);
  // The record or none, without creating one.
  Name* lookup(std::string_view text) const;
  Name* first() const { return head_; }

  void add_dependant(Name* name, DependantList& list);
  // Drops the text's last line end and its leading white space.
  void add_command(std::string_view text, CommandList& list);
  RuleLine* new_rule_line(Dependant* dependants, Command* commands);

 private:
  std::deque<Name> names_;
  std::deque<Dependant> dependants_;
  std::deque<Command> commands_;
  std::deque<RuleLine> rule_lines_;
  Name* head_ = nullptr;
  Name* tail_ = nullptr;
  TextIndex<Name> index_;  // views the records' texts
};

// White space of makefiles and commands: space, tab, line end, vertical tab, form feed and
// carriage return.
inline bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace forj
