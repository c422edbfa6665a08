#include "kvfilter/filter_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kvfilter/block.h"
#include "kvfilter/chunk_scan.h"
#include "kvfilter/code_table.h"
#include "kvfilter/read_block.h"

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

// Moves the characters in [from, end) by characters to the right, 16 at a time from the
// last ones on; the first 16 are taken before anything is stored, and go last. Up to 16
// characters behind end are read, and stored behind the moved ones.
void shift_right(unsigned char* from, unsigned char* end, int by) {
#if defined(__SSE2__)
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  for (auto k = static_cast<std::size_t>(end - from); k > 16; k -= 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(from + k - 16 + by),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k - 16)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(from + by), first);
#else
  for (auto k = static_cast<std::size_t>(end - from); k > 0; --k) from[k - 1 + by] = from[k - 1];
#endif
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

// How many characters the walk wrote for the character at before, the one just before an
// end-of-text code: the walk is taken again from the start of the block up to it (once a
// text at most, so the usual walk keeps no account of what it writes).
int written_for(const unsigned char* chars, int before, int length, bool crlf) {
  const int newline_width = crlf ? 2 : 1;
  SpecialScan scan(chars, static_cast<std::size_t>(length));
  int pos = 0;
  while (pos <= before) {
    const int next = static_cast<int>(scan.pop(static_cast<std::size_t>(length)));
    if (next < pos) continue;     // inside a code walked past
    if (next > before) return 1;  // before is a copied character
    pos = next;
    if (chars[pos] == '~') {
      const Code code = classify_code(chars, pos, length);
      if (pos + code.width > before) {  // the code holds before
        if (code.kind == CodeKind::plain_tilde) return 1;
        if (code.kind == CodeKind::line_break && pos + 2 == before) return newline_width;
        return 0;
      }
      pos += code.width;
      continue;
    }
    if (pos == before) {
      switch (char_classes.of[chars[pos]]) {
        case CharClass::copied:
          return 1;
        case CharClass::newline:
          return newline_width;
        default:
          return 0;
      }
    }
    ++pos;
  }
  return 0;
}

// How far the block reaches, as far as the walk knows yet. A block ends right after the first
// "~97" or "~83" whose '~' the reader takes as a primary read, else after 511 primary reads
// or at the end of the input. The walk meets every '~' of the block on its way (each one it
// reaches, and the one a code may hold as its third character, which its scan hands on
// after the code), and ends the block itself at the first code of that kind. Before
// surely_counted no count of reads can have ended the block, and no code reads far enough to
// be cut by such an end; past it, or where a part of the walk must know the block's end in
// advance, the block is found the reader's own way (find_block).
class BlockEnd {
 public:
  // A code reads at most the four characters behind its '~'.
  static constexpr int surely_counted = primary_reads_per_block - 4;

  BlockEnd(const unsigned char* chars, std::size_t available)
      : chars_(chars),
        available_(available),
        length_(static_cast<int>(available < block_capacity ? available : block_capacity)) {}

  bool known() const { return known_; }
  bool end_of_file() const { return end_of_file_; }
  // The block's length once known; until then the most it may be.
  int length() const { return length_; }
  // How far the walk may go before it must know more.
  int walk_limit() const { return known_ || length_ < surely_counted ? length_ : surely_counted; }

  // Whether the code whose '~' is at at, which the walk has just met before surely_counted,
  // ends the block (after its three characters).
  bool ends_here(int at) {
    if (known_ || !code_ends_block(chars_, static_cast<std::size_t>(at), available_)) return false;
    length_ = at + 3;
    known_ = true;
    return true;
  }

  void find() {
    if (known_) return;
    const BlockSpan span = find_block(chars_, available_);
    length_ = span.length;
    end_of_file_ = span.end_of_file;
    known_ = true;
  }

 private:
  const unsigned char* chars_;
  std::size_t available_;
  int length_;
  bool known_ = false;
  bool end_of_file_ = false;
};

// Room for the rest of the block from pos on, each character possibly a CR LF, the 15
// characters a wide store may write behind what it keeps, and blanks.
unsigned char* room_from(CharSink& output, int length, int pos, int blanks) {
  static_assert(2 * block_capacity + 16 + block_capacity <= CharSink::room_limit);
  return output.room(2 * static_cast<std::size_t>(length - pos) + 16 + static_cast<std::size_t>(blanks));
}

// The centre marks of one block. A mark's blanks depend on where its line ends, further on.
// The first mark of a line waits for the walk to get there (the line is written meanwhile,
// and moved along when the blanks go in before it); a second mark on the same line has the
// rest of the line measured at once, for both, and the marks after it on that line use what
// was measured.
class CentreMarks {
 public:
  CentreMarks(const unsigned char* chars, BlockEnd& block, CharSink& output)
      : chars_(chars), block_(block), output_(output) {}

  bool waiting() const { return waiting_mark_ >= 0; }

  // A centre mark at mark; scan stands just behind it.
  void mark(int mark, SpecialScan scan, unsigned char*& out) {
    if (mark >= measured_.holds_until) {
      if (!waiting()) {
        output_.commit(out);
        out = room_from(output_, block_.length(), mark, centring_blanks(block_capacity));  // the most blanks
        waiting_mark_ = mark;
        waiting_at_ = out;
        return;
      }
      block_.find();
      measured_ = find_line_end(chars_, mark + 1, block_.length(), scan);
      line_ends(measured_, out);
    }
    const int blanks = blanks_for(mark, measured_);
    if (blanks == 0) return;
    output_.commit(out);
    out = put_blanks(room_from(output_, block_.length(), mark, blanks), blanks);
  }

  // The line of the waiting mark ends: its blanks go in before what was written since.
  void line_ends(const LineEnd& end_of_line, unsigned char*& out) {
    const int blanks = blanks_for(waiting_mark_, end_of_line);
    if (blanks > 0) {
      shift_right(waiting_at_, out, blanks);
      put_blanks(waiting_at_, blanks);
      out += blanks;
    }
    waiting_mark_ = -1;
  }

 private:
  int blanks_for(int mark, const LineEnd& end_of_line) const {
    switch (end_of_line.kind) {
      case LineEnd::newline:
        return centring_blanks(end_of_line.at);
      case LineEnd::end_of_text:  // the line ends where the text is cut, unless the mark goes too
        return mark < end_of_line.at ? centring_blanks(end_of_line.at) : 0;
      case LineEnd::end_of_block:  // the line goes on in the next block: its length is not known
        return block_.end_of_file() ? centring_blanks(block_.length()) : 0;
    }
    return 0;
  }

  const unsigned char* chars_;
  BlockEnd& block_;
  CharSink& output_;
  int waiting_mark_ = -1;  // -1: no mark waits
  unsigned char* waiting_at_ = nullptr;
  LineEnd measured_{LineEnd::end_of_block, 0, -1};  // the last line measured at once
};

}  // namespace

int centring_blanks(int newline_at) { return std::abs((60 - newline_at) / 2) + 1; }

FilteredBlock filter_block(const unsigned char* chars, std::size_t available, CharSink& output) {
  const bool crlf = output.crlf();
  BlockEnd block(chars, available);
  int length = block.length();
  int limit = block.walk_limit();
  SpecialScan scan(chars, static_cast<std::size_t>(length));
  CentreMarks centre_marks(chars, block, output);

  unsigned char* out = room_from(output, length, 0, 0);
  // The centre marks are handed a copy of the output pointer and give it back: the walk's
  // own never has its address taken, so no character it stores can be taken to change it.
  auto off_the_path = [&](auto work) {
    unsigned char* moved = out;
    work(moved);
    out = moved;
    length = block.length();  // the marks may have had the block found
    limit = block.walk_limit();
  };
  auto end_line = [&](int newline_at) {
    if (centre_marks.waiting())
      off_the_path([&](unsigned char*& o) {
        centre_marks.line_ends({LineEnd::newline, newline_at, newline_at}, o);
      });
    if (crlf) *out++ = '\r';
    *out++ = '\n';
  };

  int pos = 0;
  for (;;) {
    if (pos >= limit) {
      if (block.known()) break;
      block.find();
      length = block.length();
      limit = length;
      continue;
    }
    const int next = static_cast<int>(scan.pop(static_cast<std::size_t>(limit)));
    if (next < pos) {  // inside a code walked past: its third character may be a code's '~'
      if (!block.known() && chars[next] == '~' && block.ends_here(next)) limit = length = block.length();
      continue;
    }
    out = copy_run(chars + pos, static_cast<std::size_t>(next - pos), out);
    pos = next;
    if (pos >= limit) continue;
    if (chars[pos] == '~') {
      const Code code = classify_code(chars, pos, length);
      if (code.kind == CodeKind::plain_tilde || code.kind == CodeKind::dropped) {
        // The usual two, told apart without a jump: the '~' is stored either way and
        // kept only when it is plain.
        *out = '~';
        out += code.kind == CodeKind::plain_tilde;
      } else if (code.kind == CodeKind::line_break) {
        if (block.ends_here(pos)) limit = length = block.length();
        end_line(pos + 2);
      } else if (code.kind == CodeKind::centre) {
        off_the_path([&](unsigned char*& o) { centre_marks.mark(pos + 2, scan, o); });
      } else {  // the end of the text
        block.find();
        length = block.length();
        // The character just before the code goes with the rest of the text.
        if (pos > 0) out -= written_for(chars, pos - 1, length, crlf);
        if (centre_marks.waiting())
          off_the_path([&](unsigned char*& o) {
            centre_marks.line_ends({LineEnd::end_of_text, pos - 1, pos}, o);
          });
        output.commit(out);
        return {length, block.end_of_file(), true};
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
          off_the_path([&](unsigned char*& o) { centre_marks.mark(pos, scan, o); });
          break;
        case CharClass::dropped:
        case CharClass::code:
          break;
      }
      ++pos;
    }
  }
  if (centre_marks.waiting())
    off_the_path([&](unsigned char*& o) {
      centre_marks.line_ends({LineEnd::end_of_block, length, length}, o);
    });
  output.commit(out);
  return {length, block.end_of_file(), false};
}

}  // namespace kvfilter
