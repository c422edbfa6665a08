// The interpreter: walks a block up to its end mark and replaces the formatting codes by
// marks. Every test and every replacement stays inside the block.
#pragma once

#include "kvfilter/fuzz/reference/block.h"

namespace kvfilter_reference {

// Marks block in place. On the end-of-text code it cuts the block there (the character just
// before the code goes with it) and sets block.end_of_text; the caller still writes the block.
void interpret_block(Block& block);

}  // namespace kvfilter_reference
