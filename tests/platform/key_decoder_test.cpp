#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/key_decoder.h"

namespace {

// Decodes every key of `input`; a byte that "arrives late" is marked by a preceding '|'
// (the decoder's wait for it runs out).
std::vector<uint16_t> decode_all(const std::string& input) {
  std::vector<uint16_t> words;
  platform::KeyDecoder decoder;
  std::size_t at = 0;
  auto more = [&](int) -> int {
    if (at >= input.size() || input[at] == '|') return -1;
    return static_cast<unsigned char>(input[at++]);
  };
  for (;;) {
    int first;
    if (decoder.has_pending()) {
      first = decoder.take_pending();
    } else {
      if (at < input.size() && input[at] == '|') ++at;
      if (at >= input.size()) break;
      first = static_cast<unsigned char>(input[at++]);
    }
    uint16_t word = decoder.decode(first, more);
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
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"\x1b[1;2A\x1b[1;2B\x1b[1;2C\x1b[1;2D", {0x4838, 0x5032, 0x4D36, 0x4B34}},
      {"\x1bO2A\x1b[a\x1b[d", {0x4838, 0x4838, 0x4B34}},
      {"\x1b[1;5C", {0x4D00}},  // Ctrl held: the plain arrow
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {0x3B00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
      {"\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
      {"\x1b[1;2P\x1b[15;2~", {0x5400, 0x5800}},
      {"\x1b[Z\t\r\n\x7f\b", {0x0F00, 0x0F09, 0x1C0D, 0x1C0D, 0x0E08, 0x0E08}},
      {"\x1bOM\x1bOp\x1bOy\x1bOk", {0x1C0D, 0x0B30, 0x0A39, 0x0D2B}},
      {"aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
      {"\x03\x11", {0x2E03, 0x1011}},
      {"\xc3\xa9\xe2\x96\x91\xc3\x87", {0x0082, 0x00B0, 0x0080}},  // é ░ Ç
      {"\xe2\x82\xac", {}},                                        // € has no code
      {"\x1b[M", {}},                                              // unknown: dropped
      {"\x1b[99~x", {0x2D78}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_all(c.input), c.words) << testing::PrintToString(std::string(c.input));
}

TEST(KeyDecoder, LoneEscapeIsToldFromASequenceByTime) {
  const std::pair<const char*, std::vector<uint16_t>> cases[] = {
      {"\x1b", {0x011B}},
      {"\x1b|\x1b", {0x011B, 0x011B}},
      {"\x1b|[A", {0x011B, 0x1A5B, 0x1E41}},  // the rest came too late: three keys
      {"\x1b[|A", {0x1E41}},                  // a sequence cut short is dropped
      {"\x1bx", {0x011B, 0x2D78}},            // Esc then a letter (Alt-x) are both kept
      {"\x1b\x1b[A", {0x011B, 0x4800}},
      {"\xc3|a", {0x1E61}},  // a broken character is skipped
  };
  for (const auto& [input, words] : cases)
    EXPECT_EQ(decode_all(input), words) << testing::PrintToString(std::string(input));
}

}  // namespace
