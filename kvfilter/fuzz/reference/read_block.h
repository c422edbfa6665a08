// The block reader: up to 511 primary reads, each '~' followed by its look-ahead characters;
// a block ends early right after a line-break code "~97" or the end-of-text code "~83".
#pragma once

#include "kvfilter/fuzz/reference/block.h"
#include "kvfilter/fuzz/reference/char_source.h"

namespace kvfilter_reference {

// Fills block from input and stores the end mark; sets block.end_of_file when a read met the
// end of the input.
void read_block(CharSource& input, Block& block);

}  // namespace kvfilter_reference
