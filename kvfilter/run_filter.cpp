#include "kvfilter/run_filter.h"

#include "kvfilter/block.h"
#include "kvfilter/interpret_block.h"
#include "kvfilter/read_block.h"
#include "kvfilter/write_block.h"

namespace kvfilter {

void run_filter(CharSource& input, CharSink& output, void (*between_blocks)()) {
    Block block;
    for (;;) {
        if (between_blocks) between_blocks();
        read_block(input, block);
        interpret_block(block);
        write_block(block, output);
        if (block.end_of_text || block.end_of_file) break;
    }
    output.put(newline);
    output.flush();
}

}  // namespace kvfilter
