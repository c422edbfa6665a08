// The filter's code table, the one place that says what a character does: the class of each
// character, and what a '~' and the characters after it stand for. The filter's walk through
// a block and its search for the end of a centred line both read the text through it.
#pragma once

#include <cstdint>

namespace kvfilter {

// What a character of a block does when the walk reaches it.
enum class CharClass : unsigned char {
  copied,   // written as it is
  newline,  // a line break, written as the output writes line breaks
  dropped,  // form feed, carriage return, 0 and 27 (the filter's drop mark): not written
  centre,   // 28 (the filter's centre mark): blanks here centre the rest of the line
  code,     // '~': the characters after it decide (classify_code)
};

struct CharClasses {
  CharClass of[256] = {};
  constexpr CharClasses() {
    of[static_cast<unsigned char>('\n')] = CharClass::newline;
    of[static_cast<unsigned char>('\f')] = CharClass::dropped;
    of[static_cast<unsigned char>('\r')] = CharClass::dropped;
    of[0] = CharClass::dropped;
    of[27] = CharClass::dropped;
    of[28] = CharClass::centre;
    of[static_cast<unsigned char>('~')] = CharClass::code;
  }
};
inline constexpr CharClasses char_classes;

enum class CodeKind : unsigned char {
  plain_tilde,  // no code: the '~' is written, and the walk goes on right after it
  dropped,      // the code's characters vanish
  line_break,   // "~97": a line break in place of the '7'
  centre,       // "~98": a centre mark in place of the '8'
  end_of_text,  // "~83": the text ends, and the character before the '~' goes with it
};

struct Code {
  CodeKind kind;
  int width;  // characters from the '~' on that the code covers (it may reach past the block)
};

// What the character after a '~' says on its own: '0', 'b' to 'e', '9', '8' and 'a' take
// the two characters after the '~' (unless what follows them makes another code of them);
// any other leaves the '~' a plain one.
struct FirstWidths {
  unsigned char of[256] = {};
  constexpr FirstWidths() {
    for (int c = 0; c < 256; ++c) of[c] = 1;
    for (unsigned char c : {'0', 'b', 'c', 'd', 'e', '9', '8', 'a'}) of[c] = 3;
  }
};
inline constexpr FirstWidths first_widths;

// The characters c1 to c4 as one word, c1 in the low byte.
constexpr std::uint32_t chars_word(unsigned char c1, unsigned char c2, unsigned char c3 = 0,
                                   unsigned char c4 = 0) {
  return c1 | static_cast<std::uint32_t>(c2) << 8 | static_cast<std::uint32_t>(c3) << 16 |
         static_cast<std::uint32_t>(c4) << 24;
}

// The code whose '~' is at chars[pos]; nothing at or behind chars[length] (the block's end)
// is looked at, so a code cut by the end of its block covers only what lies in the block.
// The four characters after the '~' must be readable even where they lie behind the block.
// The rows of the table are worked out side by side, on the four characters as one word,
// rather than tried one after another: codes of every kind follow each other in a message,
// and a walk that guessed at each row would guess wrong half the time.
[[gnu::always_inline]] inline Code classify_code(const unsigned char* chars, int pos, int length) {
  const unsigned char* const c = chars + pos + 1;
  std::uint32_t w = chars_word(c[0], c[1], c[2], c[3]);
  // Behind the block's end every character is 0, which no row looks for.
  const int inside = length - pos - 1;
  if (inside < 4) w &= static_cast<std::uint32_t>((std::uint64_t{1} << (8 * inside)) - 1);
  const std::uint32_t two = w & 0xFFFF;
  int width = first_widths.of[w & 0xFF];
  width = two == chars_word('a', '4')
              ? (w == chars_word('a', '4', '0', '1') || w == chars_word('a', '4', '0', '2') ? 5 : 2)
              : width;                                             // "~a401", "~a402"; else only "~a" goes
  width = two == chars_word('\n', '$') ? 3 : width;                // joins two lines
  width = (w & 0xFF00FF) == chars_word('\r', 0, '$') ? 4 : width;  // "~\r?$"
  CodeKind kind = width == 1 ? CodeKind::plain_tilde : CodeKind::dropped;
  kind = two == chars_word('9', '7') ? CodeKind::line_break : kind;
  kind = two == chars_word('9', '8') ? CodeKind::centre : kind;
  kind = two == chars_word('8', '3') ? CodeKind::end_of_text : kind;
  return {kind, width};
}

}  // namespace kvfilter
