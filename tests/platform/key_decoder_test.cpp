/*
 * Feeds terminal byte strings to the key decoder and compares the key words that come out. A
 * helper plays the terminal: it hands over the first byte of each key, lets the decoder ask for
 * more, and can pretend that a byte came too late. One table covers whole sequences, the other the
 * cases that only timing can settle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/console/keyboard.h"

namespace {

namespace keys = platform::keys;

// Decodes every key of `input`; a byte that "arrives late" is marked by a preceding '|'
// (the decoder's wait for it runs out).
std::vector<uint16_t> decode_all(const std::string& input) {
  std::vector<uint16_t> words;
  platform::KeyDecoder decoder;
  std::size_t at = 0;
  // The wait time passed in is ignored. At a '|' this returns -1 without stepping over it, so
  // further requests for the same key fail too.
  auto more = [&](int) -> int {
    if (at >= input.size() || input[at] == '|') return -1;
    return static_cast<unsigned char>(input[at++]);
  };
  for (;;) {
    int first;
    // A byte the decoder took but did not use comes before new input, and before the end test, so
    // it is not lost when the input is used up.
    if (decoder.has_pending()) {
      first = decoder.take_pending();
    } else {
      // Steps over the mark, so the late byte starts a key of its own: in "\x1b|[A" the escape
      // ends alone, then '[' and 'A' are decoded as plain characters.
      if (at < input.size() && input[at] == '|') ++at;
      if (at >= input.size()) break;
      first = static_cast<unsigned char>(input[at++]);
    }
    uint16_t word = decoder.decode(first, more);
    // Zero means the bytes made no key, as for an unknown sequence.
    if (word != 0) words.push_back(word);
  }
  return words;
}

TEST(KeyDecoder, SequencesOfTheCommonTerminals) {
  struct Case {
    const char* input;
    std::vector<uint16_t> words;
  };
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {keys::up, keys::down, keys::right, keys::left}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {keys::up, keys::down, keys::right, keys::left}},
      {"\x1b[1;2A\x1b[1;2B\x1b[1;2C\x1b[1;2D",
       {keys::shift_up, keys::shift_down, keys::shift_right, keys::shift_left}},
      {"\x1bO2A\x1b[a\x1b[d", {keys::shift_up, keys::shift_up, keys::shift_left}},
      {"\x1b[1;5C", {keys::right}},  // Ctrl held: the plain arrow
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {keys::home, keys::end, keys::home, keys::end, keys::home, keys::end, keys::home, keys::end}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {keys::ins, keys::del, keys::page_up, keys::page_down}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {keys::f1, keys::f2, keys::f3, keys::f4}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {keys::f1, keys::f5, keys::f6, keys::f7, keys::f8, keys::f9, keys::f10}},
      {"\x1b[[A\x1b[[E", {keys::f1, keys::f5}},
      {"\x1b[1;2P\x1b[15;2~", {0x5400, 0x5800}},
      {"\x1b[Z\t\r\n\x7f\b",
       {keys::shift_tab, keys::tab, keys::enter, keys::enter, keys::backspace, keys::backspace}},
      {"\x1bOM\x1bOp\x1bOy\x1bOk", {keys::enter, 0x0B30, 0x0A39, 0x0D2B}},
      {"aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
      {"\x03\x11", {0x2E03, 0x1011}},
      {"\xc3\xa9\xe2\x96\x91\xc3\x87", {0x0082, 0x00B0, 0x0080}},  // é ░ Ç
      {"\xe2\x82\xac", {}},                                        // € has no code
      {"\x1b[M", {}},                                              // unknown: dropped
      {"\x1b[99~x", {0x2D78}},
      {"\x1b[99999999999;99999999999~x\x1b[1;99999999999A", {0x2D78, keys::up}},  // no overflow
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_all(c.input), c.words) << testing::PrintToString(std::string(c.input));
}

TEST(KeyDecoder, LoneEscapeIsToldFromASequenceByTime) {
  // In the last but one case the second escape is read while the first is being decoded; it must
  // be kept as pending so that it can open the sequence for the up arrow.
  const std::pair<const char*, std::vector<uint16_t>> cases[] = {
      {"\x1b", {keys::esc}},
      {"\x1b|\x1b", {keys::esc, keys::esc}},
      {"\x1b|[A", {keys::esc, 0x1A5B, 0x1E41}},  // the rest came too late: three keys
      {"\x1b[|A", {0x1E41}},                     // a sequence cut short is dropped
      {"\x1bx", {keys::esc, 0x2D78}},            // Esc then a letter (Alt-x) are both kept
      {"\x1b\x1b[A", {keys::esc, keys::up}},
      {"\xc3|a", {0x1E61}},  // a broken character is skipped
  };
  for (const auto& [input, words] : cases)
    EXPECT_EQ(decode_all(input), words) << testing::PrintToString(std::string(input));
}

}  // namespace
