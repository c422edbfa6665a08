#include "kvfilter/read_block.h"

#include <bit>

#include "kvfilter/chunk_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvfilter {

namespace {

// Whether the reader takes the character at pos as a primary read rather than as the
// look-ahead of a '~' before it. Only a '~' one or two places before can take it, so the
// question is settled from the nearest place that nothing before can take.
bool read_as_primary(const unsigned char* chars, std::size_t pos) {
  auto nothing_takes = [&](std::size_t p) {
    return p == 0 || (chars[p - 1] != '~' &&
                      (p == 1 || chars[p - 2] != '~' || (chars[p - 1] != '9' && chars[p - 1] != '8')));
  };
  std::size_t at = pos;
  while (!nothing_takes(at)) --at;
  while (at < pos) {  // walk the reads from there
    if (chars[at] != '~') {
      ++at;
      continue;
    }
    at += chars[at + 1] == '9' || chars[at + 1] == '8' ? 3 : 2;
  }
  return at == pos;
}

// Whether a "~97" or "~83" starts at chars[at] (the two characters behind it can be read).
bool is_block_end_code(const unsigned char* chars, std::size_t at) {
  return chars[at] == '~' &&
         ((chars[at + 1] == '9' && chars[at + 2] == '7') || (chars[at + 1] == '8' && chars[at + 2] == '3'));
}

// Where the first "~97" or "~83" starts in [from, stop), else stop (the two characters
// behind stop can be read).
std::size_t next_block_end_code(const unsigned char* chars, std::size_t from, std::size_t stop) {
#if defined(__SSE2__)
  for (std::size_t base = from; base < stop; base += 16) {
    auto load = [&](std::size_t k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + base + k));
    };
    const __m128i c0 = load(0), c1 = load(1), c2 = load(2);
    auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i found = _mm_and_si128(is(c0, '~'), _mm_or_si128(_mm_and_si128(is(c1, '9'), is(c2, '7')),
                                                                  _mm_and_si128(is(c1, '8'), is(c2, '3'))));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(found));
    if (bits != 0) {
      const std::size_t at = base + static_cast<unsigned>(std::countr_zero(bits));
      return at < stop ? at : stop;
    }
  }
  return stop;
#else
  for (std::size_t at = from; at < stop; ++at)
    if (is_block_end_code(chars, at)) return at;
  return stop;
#endif
}

// The block by the reading rule, read by read.
BlockSpan walk_block(const unsigned char* chars, std::size_t available) {
  // A block never needs more than block_capacity characters, so running out of them is
  // always the end of the input.
  const std::size_t size = available;
  // Where the 511th primary read ends: every look-ahead character moves it one further.
  std::size_t full = primary_reads_per_block;
  std::size_t at = 0;
  ChunkScan<PickTilde> tildes(chars, size);
  BlockSpan span;
  for (;;) {
    const std::size_t stop = full < size ? full : size;
    const std::size_t tilde = tildes.pop(stop);
    if (tilde < at) continue;  // a look-ahead character
    if (tilde >= stop) {
      at = stop;
      // A block of 511 primary reads is whole even when the input ends right behind it.
      if (at != full) span.end_of_file = true;
      break;
    }
    at = tilde + 1;  // the '~' is a primary read
    // What follows it is look-ahead and is never taken as the start of another code;
    // a look-ahead read at the end stores nothing.
    if (at == size) continue;
    // One look-ahead character, two after a '9' or an '8' (counted without a jump, as
    // most codes are neither).
    const unsigned char c1 = chars[at], c2 = chars[at + 1];  // c2 may lie behind the end
    const bool two = ((c1 == '9') | (c1 == '8')) & (at + 1 < size);
    const std::size_t look_ahead = 1 + static_cast<std::size_t>(two);
    at += look_ahead;
    full += look_ahead;
    if (two & (((c1 == '9') & (c2 == '7')) | ((c1 == '8') & (c2 == '3')))) break;
  }
  span.length = static_cast<int>(at);
  return span;
}

}  // namespace

bool code_ends_block(const unsigned char* chars, std::size_t at, std::size_t available) {
  return at + 2 < available && is_block_end_code(chars, at) && read_as_primary(chars, at);
}

BlockSpan find_block(const unsigned char* chars, std::size_t available) {
  // Most blocks end at a line break code well before the 511th read: then the block ends
  // at the first "~97" or "~83" whose '~' the reader takes as a primary read, and no read
  // needs counting (a '~' before position 511 is at most the 511th read).
  const std::size_t stop =
      available < primary_reads_per_block + 2 ? (available > 2 ? available - 2 : 0) : primary_reads_per_block;
  for (std::size_t at = next_block_end_code(chars, 0, stop); at < stop;
       at = next_block_end_code(chars, at + 1, stop)) {
    if (read_as_primary(chars, at)) return {static_cast<int>(at) + 3, false};
  }
  return walk_block(chars, available);
}

}  // namespace kvfilter
