#include "kvfilter/filter_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kvfilter/block.h"
#include "kvfilter/chunk_scan.h"
#include "kvfilter/code_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvfilter {

namespace {

using SpecialScan = ChunkScan<PickControlOrTilde>;

// Copies count characters from chars to out, 16 at a time: up to 16 characters behind them
// are read, and stored behind them at out.
unsigned char* copy_run(const unsigned char* chars, std::size_t count, unsigned char* out) {
#if defined(__SSE2__)
  // Most runs between codes are short: one step, and a loop only for a longer one.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars)));
  for (std::size_t k = 16; k < count; k += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + k)));
#else
  for (std::size_t k = 0; k < count; ++k) out[k] = chars[k];
#endif
  return out + count;
}

// Moves the characters in [from, end) by characters to the right, last ones first.
void shift_right(unsigned char* from, unsigned char* end, int by) {
  auto k = static_cast<std::size_t>(end - from);
#if defined(__SSE2__)
  for (; k >= 16; k -= 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(from + k - 16 + by),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k - 16)));
#endif
  for (; k > 0; --k) from[k - 1 + by] = from[k - 1];
}

// Stores count blanks at out, and nothing behind them: wide stores, the last of them ending
// exactly at the last blank (stores may overlap), so no call and no loop by the character.
unsigned char* put_blanks(unsigned char* out, int count) {
  auto blanks_of = [&](auto width, int at) {
    decltype(width) blanks;
    std::memset(&blanks, ' ', sizeof blanks);  // a constant, folded by the compiler
    std::memcpy(out + at, &blanks, sizeof blanks);
  };
  if (count >= 16) {
#if defined(__SSE2__)
    const __m128i blanks = _mm_set1_epi8(' ');
    for (int k = 0; k + 16 <= count; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), blanks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 16), blanks);
#else
    for (int k = 0; k < count; ++k) out[k] = ' ';
#endif
  } else if (count >= 8) {
    blanks_of(std::uint64_t{}, 0);
    blanks_of(std::uint64_t{}, count - 8);
  } else if (count >= 4) {
    blanks_of(std::uint32_t{}, 0);
    blanks_of(std::uint32_t{}, count - 4);
  } else if (count >= 2) {
    blanks_of(std::uint16_t{}, 0);
    blanks_of(std::uint16_t{}, count - 2);
  } else if (count == 1) {
    out[0] = ' ';
  }
  return out + count;
}

// Where the line of a centre mark ends, found by walking on from just behind the mark the
// way the filter is going to walk.
struct LineEnd {
  enum Kind { newline, end_of_text, end_of_block } kind;
  // The newline's position; at the end of the text, where the text is cut (the position
  // of the character before the code); else the block's length.
  int at;
  // The centre marks before this position lie on the same stretch of the walk: their line
  // ends here too.
  int holds_until;
};

LineEnd find_line_end(const unsigned char* chars, int pos, int length, SpecialScan scan) {
  const auto end = static_cast<std::size_t>(length);
  while (pos < length) {
    const int next = static_cast<int>(scan.pop(end));
    if (next < pos) continue;  // inside a code walked past
    pos = next;
    if (pos >= length) break;
    switch (char_classes.of[chars[pos]]) {
      case CharClass::newline:
        return {LineEnd::newline, pos, pos};
      case CharClass::code: {
        const Code code = classify_code(chars, pos, length);
        if (code.kind == CodeKind::line_break) return {LineEnd::newline, pos + 2, pos + 2};
        if (code.kind == CodeKind::end_of_text) return {LineEnd::end_of_text, pos - 1, pos};
        pos += code.width;
        break;
      }
      default:
        ++pos;
        break;
    }
  }
  return {LineEnd::end_of_block, length, length};
}

}  // namespace

int centring_blanks(int newline_at) { return std::abs((60 - newline_at) / 2) + 1; }

bool filter_block(const unsigned char* chars, int length, bool last_block, CharSink& output) {
  const bool crlf = output.crlf();
  const auto end = static_cast<std::size_t>(length);
  SpecialScan scan(chars, end);

  // Room for the rest of the block from pos on, each character possibly a CR LF, the 15
  // characters a wide store may write behind what it keeps, and blanks.
  auto room_from = [&](int pos, int blanks) {
    return output.room(2 * static_cast<std::size_t>(length - pos) + 16 + static_cast<std::size_t>(blanks));
  };
  static_assert(2 * block_capacity + 16 + block_capacity <= CharSink::room_limit);
  unsigned char* out = room_from(0, 0);

  // The end-of-text code takes back the character just before it, so the walk keeps what
  // that character wrote: copied characters wrote one each from copied_from on; a line
  // break or a plain '~' wrote what lies from written_from on.
  int copied_from = 0;
  int written_at = -1;
  unsigned char* written_from = nullptr;
  auto put_newline = [&](int at) {
    written_at = at;
    written_from = out;
    if (crlf) *out++ = '\r';
    *out++ = '\n';
  };

  // The blanks of a centre mark at mark whose line ends as line_end says.
  auto blanks_for = [&](int mark, const LineEnd& end_of_line) {
    switch (end_of_line.kind) {
      case LineEnd::newline:
        return centring_blanks(end_of_line.at);
      case LineEnd::end_of_text:  // the line ends where the text is cut, unless the mark goes too
        return mark < end_of_line.at ? centring_blanks(end_of_line.at) : 0;
      case LineEnd::end_of_block:  // the line goes on in the next block: its length is not known
        return last_block ? centring_blanks(length) : 0;
    }
    return 0;
  };

  // A centre mark's blanks depend on where its line ends, further on. The first mark of a
  // line waits for the walk to get there (the line is written meanwhile, and moved along
  // when the blanks go in before it); a second mark on the same line has the rest of the
  // line measured at once, for both.
  struct Waiting {
    int mark = -1;  // -1: none waits
    unsigned char* at = nullptr;
  } waiting;
  auto put_waiting_blanks = [&](const LineEnd& end_of_line) {
    const int blanks = blanks_for(waiting.mark, end_of_line);
    if (blanks > 0) {
      shift_right(waiting.at, out, blanks);
      put_blanks(waiting.at, blanks);
      out += blanks;
      if (written_at > waiting.mark) written_from += blanks;
    }
    waiting.mark = -1;
  };
  LineEnd measured{LineEnd::end_of_block, 0, -1};  // the last line measured at once
  auto centre = [&](int mark) {
    if (mark >= measured.holds_until) {
      if (waiting.mark < 0) {
        output.commit(out);
        out = room_from(mark, centring_blanks(block_capacity));  // room for the most blanks
        waiting = {mark, out};
        written_at = -1;  // what was written before may have been handed on
        return;
      }
      measured = find_line_end(chars, mark + 1, length, scan);
      put_waiting_blanks(measured);
    }
    const int blanks = blanks_for(mark, measured);
    if (blanks == 0) return;
    output.commit(out);
    out = put_blanks(room_from(mark, blanks), blanks);
    written_at = -1;  // what was written before may have been handed on
  };
  auto end_line = [&](int newline_at) {
    if (waiting.mark >= 0) put_waiting_blanks({LineEnd::newline, newline_at, newline_at});
    put_newline(newline_at);
  };

  int pos = 0;
  while (pos < length) {
    const int next = static_cast<int>(scan.pop(end));
    if (next < pos) continue;  // inside a code walked past
    out = copy_run(chars + pos, static_cast<std::size_t>(next - pos), out);
    pos = next;
    if (pos >= length) break;
    if (chars[pos] == '~') {
      const Code code = classify_code(chars, pos, length);
      if (code.kind == CodeKind::plain_tilde || code.kind == CodeKind::dropped) {
        // The usual two, told apart without a jump: the '~' is stored either way and
        // kept only when it is plain.
        const bool plain = code.kind == CodeKind::plain_tilde;
        *out = '~';
        written_at = plain ? pos : written_at;
        written_from = plain ? out : written_from;
        out += plain;
      } else if (code.kind == CodeKind::line_break) {
        end_line(pos + 2);
      } else if (code.kind == CodeKind::centre) {
        centre(pos + 2);
      } else {  // the end of the text
        if (pos > copied_from) --out;
        else if (pos > 0 && written_at == pos - 1) out = written_from;
        if (waiting.mark >= 0) put_waiting_blanks({LineEnd::end_of_text, pos - 1, pos});
        output.commit(out);
        return true;
      }
      pos += code.width;
    } else {
      switch (char_classes.of[chars[pos]]) {
        case CharClass::copied:  // a tab or another control character that stays
          *out++ = chars[pos++];
          continue;
        case CharClass::newline:
          end_line(pos);
          break;
        case CharClass::centre:
          centre(pos);
          break;
        case CharClass::dropped:
        case CharClass::code:
          break;
      }
      ++pos;
    }
    copied_from = pos;
  }
  if (waiting.mark >= 0) put_waiting_blanks({LineEnd::end_of_block, length, length});
  output.commit(out);
  return false;
}

}  // namespace kvfilter
