// A left-to-right search for the characters of a buffer that a test picks, 64 characters at
// a time: each chunk is tested once with wide compares into one bit a character, and the
// picked positions are then taken from the bits, with no call and no test per character,
// and without waiting for what the caller makes of each.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvfilter {

// The tests: which characters a scan picks.
struct PickTilde {
#if defined(__SSE2__)
  static __m128i picked(__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8('~')); }
#endif
  static bool picked(unsigned char c) { return c == '~'; }
};

// Every character that is not simply copied is below 32 or a '~' (among those below 32 a
// few, the tab for one, are copied after all: the code table tells).
struct PickControlOrTilde {
#if defined(__SSE2__)
  static __m128i picked(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(31)), v),
                        _mm_cmpeq_epi8(v, _mm_set1_epi8('~')));
  }
#endif
  static bool picked(unsigned char c) { return c < 32 || c == '~'; }
};

template <class Pick>
class ChunkScan {
 public:
  // size characters are at chars, and 64 more may be read behind them.
  ChunkScan(const unsigned char* chars, std::size_t size) : chars_(chars), size_(size) { load(0); }

  // The picked positions one after another, in order; limit (at most size) once none is
  // left before it, and those at or behind limit stay for a call with a further limit. A
  // position may come that lies before one the caller has already walked past: the caller
  // tells.
  std::size_t pop(std::size_t limit) {
    while (bits_ == 0) {
      if (base_ + 64 >= limit) return limit;
      load(base_ + 64);
    }
    const std::size_t at = base_ + static_cast<std::size_t>(std::countr_zero(bits_));
    if (at >= limit) return limit;
    bits_ &= bits_ - 1;
    return at;
  }

 private:
  void load(std::size_t from) {
    base_ = from;
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars_ + from + 16 * k));
      bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(Pick::picked(v))))
              << (16 * k);
    }
#else
    for (int k = 0; k < 64; ++k) bits |= static_cast<std::uint64_t>(Pick::picked(chars_[from + k])) << k;
#endif
    // Nothing behind the end counts.
    if (size_ - from < 64) bits &= (std::uint64_t{1} << (size_ - from)) - 1;
    bits_ = bits;
  }

  const unsigned char* chars_;
  std::size_t size_;
  std::size_t base_ = 0;
  std::uint64_t bits_ = 0;
};

}  // namespace kvfilter
