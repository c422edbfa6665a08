// One block of the filter: the characters as read, then the end mark. The interpreter marks
// characters in place and the writer applies the marks, so a block keeps its length.
#pragma once

#include <cstddef>
#include <cstring>

namespace kvfilter {

constexpr int primary_reads_per_block = 511;
// Each '~' among the primary reads may pull in two look-ahead characters.
constexpr int block_capacity = primary_reads_per_block * 3;

constexpr unsigned char end_mark = 0;
constexpr unsigned char drop_mark = 27;    // the character here is not written
constexpr unsigned char centre_mark = 28;  // blanks go here to centre the rest of the line
constexpr unsigned char newline = 10;

struct Block {
  unsigned char chars[block_capacity + 1];  // + the end mark
  int length = 0;                           // characters stored before the end mark
  bool end_of_file = false;                 // the input is exhausted: no block follows
  bool end_of_text = false;                 // the end-of-text code was met: stop at once
};

// Where the block ends for the interpreter and the writer: its end mark, or an earlier
// character 0 read from the input, which ends the block just as the end mark does.
inline int marked_length(const Block& block) {
  const void* zero = std::memchr(block.chars, end_mark, static_cast<std::size_t>(block.length));
  return zero ? static_cast<int>(static_cast<const unsigned char*>(zero) - block.chars) : block.length;
}

}  // namespace kvfilter
