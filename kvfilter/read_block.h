// The block reader: up to 511 primary reads, each '~' followed by its look-ahead characters;
// a block ends early right after a line-break code "~97" or the end-of-text code "~83".
// A block is always a run of consecutive input characters, so it is found where it lies in
// the input buffer and filtered there.
#pragma once

#include <cstddef>

#include "kvfilter/block.h"

namespace kvfilter {

struct BlockSpan {
  int length = 0;            // characters of the block, from the first one given
  bool end_of_file = false;  // a read met the end of the input: no block follows
};

// Finds the block that starts at chars. available characters are there: at least
// block_capacity of them, or else all that is left of the input; and 64 more may be read
// behind them (CharSource::readable_past_end).
BlockSpan find_block(const unsigned char* chars, std::size_t available);

}  // namespace kvfilter
