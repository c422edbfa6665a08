#include "kvfilter/write_block.h"

#include <cstdlib>
#include <cstring>

namespace kvfilter {

namespace {

struct Marks {
  bool table[256] = {};
  constexpr Marks() {
    table[drop_mark] = true;
    table[centre_mark] = true;
  }
};
constexpr Marks marks;

}  // namespace

int centring_blanks(int newline_at) { return std::abs((60 - newline_at) / 2) + 1; }

void write_block(Block& block, CharSink& output) {
  unsigned char* const chars = block.chars;
  const int length = block.length;
  // A centred line whose newline is not in the block: in the last block the final line
  // break of the output ends it at the end mark; otherwise the line goes on in the next
  // block, its length is not known here and it is left as it stands.
  const bool last_block = block.end_of_file || block.end_of_text;

  int pos = 0;
  while (pos < length) {
    int run = pos;
    while (run < length && !marks.table[chars[run]]) ++run;
    output.put(chars + pos, static_cast<std::size_t>(run - pos));
    pos = run;
    if (pos >= length) break;
    if (chars[pos] == centre_mark) {
      const void* found = std::memchr(chars + pos + 1, newline, static_cast<std::size_t>(length - pos - 1));
      int newline_at = found ? static_cast<int>(static_cast<const unsigned char*>(found) - chars) : -1;
      if (newline_at < 0 && last_block) newline_at = length;
      if (newline_at >= 0) output.put_blanks(static_cast<std::size_t>(centring_blanks(newline_at)));
      chars[pos] = drop_mark;
    }
    ++pos;
  }
}

}  // namespace kvfilter
