// One block found and filtered in a single pass, straight from where it lies in the input
// buffer: the characters that are simply copied go in wide steps, every other one is acted
// on by the code table as the walk reaches it, the output is appended in place to the
// sink's buffer, and the walk itself finds where the block ends as it goes (the reader's
// rule, read_block.h).
#pragma once

#include <cstddef>

#include "kvfilter/char_sink.h"

namespace kvfilter {

struct FilteredBlock {
  int length = 0;            // characters of the block, from the first one given
  bool end_of_file = false;  // the block ended at the end of the input: no block follows
  bool text_ended = false;   // the block held the end-of-text code: nothing more may be
                             // written but the final line break
};

// Filters the block that starts at chars into output. available characters are there, as
// for find_block: at least block_capacity of them, or else all that is left of the input,
// and 64 more may be read behind them.
FilteredBlock filter_block(const unsigned char* chars, std::size_t available, CharSink& output);

// The blanks written for a centre mark when the line's newline is at position newline_at
// of the block (positions count from the start of the block, dropped characters included).
int centring_blanks(int newline_at);

}  // namespace kvfilter
