// One block interpreted and written in a single pass, straight from where it lies in the
// input buffer: the characters that are simply copied go in wide steps, every other one is
// acted on by the code table as the walk reaches it, and the output is appended in place to
// the sink's buffer.
#pragma once

#include "kvfilter/char_sink.h"

namespace kvfilter {

// Filters the block of length characters at chars into output. last_block: no block
// follows (the reader met the end of the input), so a centred line that runs to the end of
// the block ends there. Returns true when the block held the end-of-text code: the text
// ends there and nothing more may be written but the final line break.
bool filter_block(const unsigned char* chars, int length, bool last_block, CharSink& output);

// The blanks written for a centre mark when the line's newline is at position newline_at
// of the block (positions count from the start of the block, dropped characters included).
int centring_blanks(int newline_at);

}  // namespace kvfilter
