// The writer: writes a block up to its end mark, applying the marks.
#pragma once

#include "kvfilter/fuzz/reference/block.h"
#include "kvfilter/fuzz/reference/char_sink.h"

namespace kvfilter_reference {

// Drop marks write nothing; a centre mark writes blanks by the centring rule; every other
// character is written as it is.
void write_block(Block& block, CharSink& output);

// The blanks written for a centre mark when the line's newline is at position newline_at
// of the block (positions count from the start of the block, marks included).
int centring_blanks(int newline_at);

}  // namespace kvfilter_reference
