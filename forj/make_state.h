// The state of one run of the make utility: options, the macro table, the rule store and
// the fixed line buffers of the reader and the command runner.
#pragma once

#include <array>
#include <cstddef>

#include "forj/host.h"
#include "forj/macro_table.h"
#include "forj/name_table.h"
#include "forj/options.h"

namespace forj {

inline constexpr std::size_t line_buffer_size = 1024;
using LineBuffer = std::array<char, line_buffer_size>;

struct Make {
  explicit Make(Host& machine) : host(&machine) {}
  Make(const Make&) = delete;
  Make& operator=(const Make&) = delete;

  Options options;
  MacroTable macros;
  NameTable names;
  LineBuffer line{};            // the current makefile line; later the command being run
  LineBuffer command_line{};    // lines read after a rule line while collecting commands
  LineBuffer expansion_copy{};  // the text expand_line expands back into the line buffer
  long line_number = 0;         // physical makefile lines read; 0 once reading is over
  Name* main_name = nullptr;
  Host* host;
};

}  // namespace forj
