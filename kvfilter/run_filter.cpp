/*
 * Filters the input one block at a time where it lies in the window; input is skipped only after
 * filtering, because the filtered block is what tells its length.
 */
#include "kvfilter/run_filter.h"

#include "kvfilter/block.h"
#include "kvfilter/filter_block.h"

namespace kvfilter {

void run_filter(CharSource& input, CharSink& output, void (*between_blocks)()) {
  for (;;) {
    if (between_blocks) between_blocks();
    const std::size_t available = input.window(block_capacity);
    const FilteredBlock block = filter_block(input.peek(), available, output);
    input.skip(static_cast<std::size_t>(block.length));
    if (block.text_ended || block.end_of_file) break;
  }
  output.put('\n');
  output.flush();
}

}  // namespace kvfilter
