#include "forj/expand.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "forj/diagnostics.h"

namespace forj {

namespace {

struct Output {
  char* at;    // next free place in the line buffer
  int budget;  // characters left before the line counts as too long
};

void check_budget(const Make& make, const Output& out) {
  if (out.budget <= 0) syntax_error(make.line_number, "expanded line too line");
}

// Counts the calls of expand_line, so that a macro can carry the call in which its value
// was found to expand to nothing.
std::uint64_t expansion_number = 0;

// One text being walked: the line itself, or the value of a macro referred to on the way.
struct Walk {
  std::string_view source;
  std::size_t at = 0;
  Macro* macro = nullptr;              // whose value this is; none for the line
  const char* output_start = nullptr;  // where the value's expansion began
};

// The line and the values it refers to are walked with a stack of our own instead of by
// recursion: a chain of any number of macros must not run out of the machine's stack.
void expand(Make& make, Output& out, std::string_view line) {
  const std::uint64_t this_expansion = ++expansion_number;
  std::vector<Walk> walks;
  walks.push_back({line, 0, nullptr, out.at});
  while (!walks.empty()) {
    Walk& walk = walks.back();
    std::string_view source = walk.source;
    std::size_t i = walk.at;
    if (i == source.size()) {
      Macro* done = walk.macro;
      bool nothing = out.at == walk.output_start;
      walks.pop_back();
      if (!done) continue;
      done->busy = false;
      // Within one line the values do not change, so a value that gave nothing gives
      // nothing again: references that double at every level of a chain would
      // otherwise take time that grows as two to the power of its length.
      if (nothing) done->empty_in = this_expansion;
      check_budget(make, out);
      continue;
    }
    char c = source[i];
    if (c != '$' || i + 1 == source.size()) {
      // A '$' at the very end stands for itself.
      *out.at++ = c;
      --out.budget;
      check_budget(make, out);
      walk.at = i + 1;
      continue;
    }
    std::string_view name;
    char open = source[i + 1];
    if (open == '(' || open == '{') {
      char close = open == '(' ? ')' : '}';
      std::size_t start = i + 2;
      std::size_t end = source.find(close, start);
      if (end == std::string_view::npos) {
        name = source.substr(start);
        walk.at = source.size();
      } else {
        name = source.substr(start, end - start);
        walk.at = end + 1;
      }
    } else {
      name = source.substr(i + 1, 1);
      walk.at = i + 2;
    }
    Macro* macro = make.macros.find_macro(name);
    if (!macro) macro = make.macros.define_macro(name, "");
    if (macro->empty_in == this_expansion) {
      check_budget(make, out);
      continue;
    }
    if (macro->busy) fatal("infinitely recursive macro %s", macro->name.c_str());
    macro->busy = true;
    walks.push_back({macro->value, 0, macro, out.at});  // walk is not used again
  }
}

}  // namespace

void expand_line(Make& make, LineBuffer& buffer) {
  std::size_t length = strnlen(buffer.data(), buffer.size() - 1);
  // Most lines refer to no macro: such a line is its own expansion, held to the same
  // length as any other.
  if (length + 1 < line_buffer_size && !std::memchr(buffer.data(), '$', length)) return;
  std::memcpy(make.expansion_copy.data(), buffer.data(), length);
  make.expansion_copy[length] = '\0';
  Output out{buffer.data(), static_cast<int>(line_buffer_size) - 1};
  expand(make, out, std::string_view(make.expansion_copy.data(), length));
  *out.at = '\0';
}

}  // namespace forj
