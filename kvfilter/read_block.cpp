#include "kvfilter/read_block.h"

#include <cstring>

namespace kvfilter {

BlockSpan find_block(const unsigned char* chars, std::size_t available) {
  // A block never needs more than block_capacity characters, so running out of them is
  // always the end of the input.
  const std::size_t size = available;
  std::size_t at = 0;
  int primaries = 0;
  BlockSpan span;
  while (primaries < primary_reads_per_block) {
    if (at == size) {
      span.end_of_file = true;
      break;
    }
    // The plain run up to the next '~' is taken in one step.
    std::size_t wanted = static_cast<std::size_t>(primary_reads_per_block - primaries);
    std::size_t ready = size - at < wanted ? size - at : wanted;
    const void* tilde = std::memchr(chars + at, '~', ready);
    if (!tilde) {
      at += ready;
      primaries += static_cast<int>(ready);
      continue;
    }
    std::size_t run = static_cast<std::size_t>(static_cast<const unsigned char*>(tilde) - (chars + at));
    at += run + 1;  // the '~' is a primary read
    primaries += static_cast<int>(run) + 1;
    // What follows it is look-ahead and is never taken as the start of another code;
    // a look-ahead read at the end stores nothing.
    if (at == size) continue;
    unsigned char c1 = chars[at++];
    if (c1 != '9' && c1 != '8') continue;
    if (at == size) continue;
    unsigned char c2 = chars[at++];
    if ((c1 == '9' && c2 == '7') || (c1 == '8' && c2 == '3')) break;
  }
  span.length = static_cast<int>(at);
  return span;
}

void read_block(CharSource& input, Block& block) {
  std::size_t available = input.window(block_capacity);
  BlockSpan span = find_block(input.peek(), available);
  store_block(block, input.peek(), span.length);
  block.end_of_file = span.end_of_file;
  input.skip(static_cast<std::size_t>(span.length));
}

}  // namespace kvfilter
