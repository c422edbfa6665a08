// The reference filter: the plain block-by-block form of the rules, kept as the oracle that
// the differential harness (fuzz/differential.h) holds the program to. It changes only when
// a rule changes, and then the same way as the program.
// One block of the filter: the characters as read, then the end mark. The interpreter marks
// characters in place and the writer applies the marks, so a block keeps its length.
#pragma once

namespace kvfilter_reference {

constexpr int primary_reads_per_block = 511;
// Each '~' among the primary reads may pull in two look-ahead characters.
constexpr int block_capacity = primary_reads_per_block * 3;

constexpr unsigned char end_mark = 0;
constexpr unsigned char drop_mark = 27;    // the character here is not written
constexpr unsigned char centre_mark = 28;  // blanks go here to centre the rest of the line
constexpr unsigned char newline = 10;

struct Block {
    unsigned char chars[block_capacity + 1];  // + the end mark
    int length = 0;                           // characters stored before the end mark
    bool end_of_file = false;                 // the input is exhausted: no block follows
    bool end_of_text = false;                 // the end-of-text code was met: stop at once
};


}  // namespace kvfilter_reference
