#include "kvfilter/fuzz/reference/interpret_block.h"

#include <cstring>

namespace kvfilter_reference {

namespace {

// The characters the interpreter acts on; everything else stays as it is.
struct Interesting {
    bool table[256] = {};
    constexpr Interesting() {
        table[static_cast<unsigned char>('\f')] = true;
        table[static_cast<unsigned char>('\r')] = true;
        table[static_cast<unsigned char>('~')] = true;
    }
};
constexpr Interesting interesting;

}  // namespace

void interpret_block(Block& block) {
    unsigned char* const chars = block.chars;
    const int length = block.length;

    // The character at pos + k, or -1 at and behind the end mark, where nothing matches.
    auto at = [&](int pos, int k) { return pos + k < length ? chars[pos + k] : -1; };
    // Drops count characters from pos on, but never the end mark or anything behind it.
    auto drop = [&](int pos, int count) {
        int stop = pos + count < length ? pos + count : length;
        for (int p = pos; p < stop; ++p) chars[p] = drop_mark;
    };

    int pos = 0;
    while (pos < length) {
        while (pos < length && !interesting.table[chars[pos]]) ++pos;
        if (pos >= length) break;
        if (chars[pos] != '~') {  // form feed or carriage return
            chars[pos++] = drop_mark;
            continue;
        }
        switch (at(pos, 1)) {
        case '9':
            if (at(pos, 2) == '7' || at(pos, 2) == '8') {
                chars[pos + 2] = at(pos, 2) == '7' ? newline : centre_mark;
                drop(pos, 2);
            } else {
                drop(pos, 3);
            }
            pos += 3;
            break;
        case '8':
            if (at(pos, 2) == '3') {
                // The character just before the code goes with the rest of the text.
                drop(pos, 3);
                block.length = pos > 0 ? pos - 1 : 0;
                chars[block.length] = end_mark;
                block.end_of_text = true;
                return;
            }
            drop(pos, 3);
            pos += 3;
            break;
        case '0': case 'b': case 'c': case 'd': case 'e':
            drop(pos, 3);
            pos += 3;
            break;
        case 'a':
            if (at(pos, 2) != '4') {
                drop(pos, 3);
                pos += 3;
            } else if (at(pos, 3) == '0' && (at(pos, 4) == '1' || at(pos, 4) == '2')) {
                drop(pos, 5);
                pos += 5;
            } else {
                drop(pos, 2);  // the '4' and what follows it are ordinary text
                pos += 2;
            }
            break;
        case '\n':
            if (at(pos, 2) == '$') {  // joins the two lines
                drop(pos, 3);
                pos += 3;
            } else {
                ++pos;
            }
            break;
        case '\r':
            if (at(pos, 3) == '$') {
                drop(pos, 4);
                pos += 4;
            } else {
                ++pos;  // the '~' stays; the carriage return is dropped next
            }
            break;
        default:
            ++pos;  // an ordinary '~'; what follows is looked at in its own right
            break;
        }
    }
}

}  // namespace kvfilter_reference
