#include "kvfilter/one_pass.h"

#include <cstring>

#include "kvfilter/block.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvfilter {

namespace {

// The characters that are not simply copied. An input character 0 is dropped as a drop mark
// is: no code looks for either, so the look-ahead treats them alike.
struct Special {
  bool table[256] = {};
  constexpr Special() {
    table[static_cast<unsigned char>('\n')] = true;
    table[static_cast<unsigned char>('\f')] = true;
    table[static_cast<unsigned char>('\r')] = true;
    table[end_mark] = true;
    table[drop_mark] = true;
    table[centre_mark] = true;
    table[static_cast<unsigned char>('~')] = true;
  }
};
constexpr Special special;

}  // namespace

bool filter_in_one_pass(const unsigned char* chars, int length, CharSink& output) {
  const bool crlf = output.crlf();

  // Every character may become two (a newline as CR LF), and a copy step may write up to
  // 16 characters past what it keeps.
  static_assert(2 * block_capacity + 16 <= CharSink::room_limit);
  unsigned char* const first = output.room(2 * static_cast<std::size_t>(length) + 16);
  unsigned char* out = first;

  // The character at pos + k, or -1 at and behind the end of the block, where nothing matches.
  auto at = [&](int pos, int k) -> int { return pos + k < length ? chars[pos + k] : -1; };

  int pos = 0;
  while (pos < length) {
    // Ordinary characters are copied in wide steps up to the next one that is not.
#if defined(__SSE2__)
    const __m128i below_blank = _mm_set1_epi8(31);
    const __m128i tilde = _mm_set1_epi8('~');
    while (pos + 16 <= length) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + pos));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, below_blank), v), _mm_cmpeq_epi8(v, tilde));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
      if (mask == 0) {
        pos += 16;
        out += 16;
        continue;
      }
      unsigned skip = static_cast<unsigned>(__builtin_ctz(mask));
      pos += static_cast<int>(skip);
      out += skip;
      if (special.table[chars[pos]]) break;
      ++pos;  // a tab or another control character: ordinary, already copied
      ++out;
    }
#endif
    while (pos < length && !special.table[chars[pos]]) *out++ = chars[pos++];
    if (pos >= length) break;

    switch (chars[pos]) {
      case '\n':
        if (crlf) *out++ = '\r';
        *out++ = '\n';
        ++pos;
        continue;
      case '\f':
      case '\r':
      case end_mark:
      case drop_mark:
        ++pos;
        continue;
      case centre_mark:
        return false;
      default:  // '~'
        break;
    }
    switch (at(pos, 1)) {
      case '9':
        if (at(pos, 2) == '8') return false;
        if (at(pos, 2) == '7') {
          if (crlf) *out++ = '\r';
          *out++ = '\n';
        }
        pos += 3;
        break;
      case '8':
        if (at(pos, 2) == '3') return false;
        pos += 3;
        break;
      case '0':
      case 'b':
      case 'c':
      case 'd':
      case 'e':
        pos += 3;
        break;
      case 'a':
        if (at(pos, 2) != '4') pos += 3;
        else if (at(pos, 3) == '0' && (at(pos, 4) == '1' || at(pos, 4) == '2')) pos += 5;
        else pos += 2;  // the '4' and what follows it are ordinary text
        break;
      case '\n':
        if (at(pos, 2) == '$') {  // joins the two lines
          pos += 3;
        } else {
          *out++ = '~';
          ++pos;
        }
        break;
      case '\r':
        if (at(pos, 3) == '$') {
          pos += 4;
        } else {
          *out++ = '~';  // the carriage return is dropped next
          ++pos;
        }
        break;
      default:
        *out++ = '~';  // an ordinary '~'; what follows is looked at in its own right
        ++pos;
        break;
    }
  }
  output.commit(out);
  return true;
}

}  // namespace kvfilter
