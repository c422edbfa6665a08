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

// True when the "~97" or "~83" at chars[at] ends the block that starts at chars: the reader
// takes its '~' as a primary read, and both of its look-ahead characters are in the input
// (at + 2 < available). Only for a '~' before position 511, which the count of reads never
// reaches before it (the walk of the filter asks as it meets such a code).
bool code_ends_block(const unsigned char* chars, std::size_t at, std::size_t available);

}  // namespace kvfilter
