#include "kvfilter/run_filter.h"

#include "kvfilter/block.h"
#include "kvfilter/interpret_block.h"
#include "kvfilter/one_pass.h"
#include "kvfilter/read_block.h"
#include "kvfilter/write_block.h"

namespace kvfilter {

void run_filter(CharSource& input, CharSink& output, void (*between_blocks)()) {
  Block block;
  for (;;) {
    if (between_blocks) between_blocks();
    std::size_t available = input.window(block_capacity);
    const unsigned char* chars = input.peek();
    BlockSpan span = find_block(chars, available);
    bool last = span.end_of_file;
    if (!filter_in_one_pass(chars, span.length, output)) {
      // Centring or the end of the text: the block is marked first, then written.
      store_block(block, chars, span.length);
      block.end_of_file = span.end_of_file;
      interpret_block(block);
      write_block(block, output);
      last = last || block.end_of_text;
    }
    input.skip(static_cast<std::size_t>(span.length));
    if (last) break;
  }
  output.put(newline);
  output.flush();
}

}  // namespace kvfilter
