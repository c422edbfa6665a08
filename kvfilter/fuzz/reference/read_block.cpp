#include "kvfilter/fuzz/reference/read_block.h"

#include <algorithm>
#include <cstring>

namespace kvfilter_reference {

void read_block(CharSource& input, Block& block) {
    unsigned char* const chars = block.chars;
    int stored = 0;
    int primaries = 0;
    while (primaries < primary_reads_per_block) {
        std::size_t ready = input.available();
        if (ready == 0) {
            block.end_of_file = true;
            break;
        }
        // Copy the plain run up to the next '~' in one piece.
        std::size_t wanted = static_cast<std::size_t>(primary_reads_per_block - primaries);
        if (ready > wanted) ready = wanted;
        const unsigned char* from = input.peek();
        const void* tilde = std::memchr(from, '~', ready);
        std::size_t run = tilde ? static_cast<const unsigned char*>(tilde) - from : ready;
        std::memcpy(chars + stored, from, run);
        input.skip(run);
        stored += static_cast<int>(run);
        primaries += static_cast<int>(run);
        if (!tilde) continue;

        // The '~' itself is a primary read; what follows it is look-ahead and is never taken
        // as the start of another code here.
        input.skip(1);
        chars[stored++] = '~';
        ++primaries;
        int c1 = input.get();
        if (c1 == CharSource::end) continue;  // the next primary read ends the block
        chars[stored++] = static_cast<unsigned char>(c1);
        if (c1 != '9' && c1 != '8') continue;
        int c2 = input.get();
        if (c2 == CharSource::end) continue;
        chars[stored++] = static_cast<unsigned char>(c2);
        if ((c1 == '9' && c2 == '7') || (c1 == '8' && c2 == '3')) break;
    }
    // An input character 0 would pass for the end mark: it is stored as a drop mark, so it
    // keeps its place in the block and is never written.
    std::replace(chars, chars + stored, end_mark, drop_mark);
    block.length = stored;
    chars[stored] = end_mark;
}

}  // namespace kvfilter_reference
