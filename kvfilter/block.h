// The block of the filter: the run of input characters that the reader takes in one go and
// that the codes are interpreted in. Positions count from 0 at the block's first character;
// no code looks past the block's end.
#pragma once

namespace kvfilter {

constexpr int primary_reads_per_block = 511;
// Each '~' among the primary reads may pull in two look-ahead characters.
constexpr int block_capacity = primary_reads_per_block * 3;

}  // namespace kvfilter
