// The reference filter, the oracle of the differential harness (see block.h): blocks are
// read, interpreted and written until the end of the input or the end-of-text code, then one
// newline ends the result.
#pragma once

#include "kvfilter/fuzz/reference/char_sink.h"
#include "kvfilter/fuzz/reference/char_source.h"

namespace kvfilter_reference {

// between_blocks, when given, runs before each block (the program checks its interrupt
// keys there). Flushes output at the end.
void run_filter(CharSource& input, CharSink& output, void (*between_blocks)() = nullptr);

}  // namespace kvfilter_reference
