#include "kvfilter/run_filter.h"

#include "kvfilter/filter_block.h"
#include "kvfilter/read_block.h"

namespace kvfilter {

void run_filter(CharSource& input, CharSink& output, void (*between_blocks)()) {
  for (;;) {
    if (between_blocks) between_blocks();
    const std::size_t available = input.window(block_capacity);
    const BlockSpan span = find_block(input.peek(), available);
    const bool text_ended = filter_block(input.peek(), span.length, span.end_of_file, output);
    input.skip(static_cast<std::size_t>(span.length));
    if (text_ended || span.end_of_file) break;
  }
  output.put('\n');
  output.flush();
}

}  // namespace kvfilter
