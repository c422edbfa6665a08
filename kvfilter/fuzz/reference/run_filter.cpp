/*
 * Passes one reused Block through reading, marking and writing until one of its flags ends the
 * loop.
 */
#include "kvfilter/fuzz/reference/run_filter.h"

#include "kvfilter/fuzz/reference/block.h"
#include "kvfilter/fuzz/reference/interpret_block.h"
#include "kvfilter/fuzz/reference/read_block.h"
#include "kvfilter/fuzz/reference/write_block.h"

namespace kvfilter_reference {

void run_filter(CharSource& input, CharSink& output, void (*between_blocks)()) {
    Block block;
    for (;;) {
        if (between_blocks) between_blocks();
        read_block(input, block);
        interpret_block(block);
        write_block(block, output);
        // Tested only after writing, because the last block may still hold text; empty input
        // yields just the newline.
        if (block.end_of_text || block.end_of_file) break;
    }
    output.put(newline);
    output.flush();
}

}  // namespace kvfilter_reference
