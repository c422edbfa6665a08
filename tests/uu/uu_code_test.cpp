/*
 * Checks single uuencoded lines in both directions. Fixed lines pin the encoding itself, the round
 * trip runs the decoder on the encoder's own output, and the last two tests give the decoder lines
 * that were altered on the way or hold characters outside the code.
 */
#include "tools/uu/uu_code.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string encode(const std::string& bytes) {
  return uu::encode_line(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(UuCode, EncodesZeroAsBackquote) {
  // "Cat" is 43 61 74 in hex, or the six-bit groups 16, 54, 5 and 52; adding 32 to each gives
  // 0V%T, after '#' for 32 + 3 bytes.
  const struct {
    std::string bytes;
    const char* line;
  } cases[] = {
      {"", "`\n"},      {"Cat", "#0V%T\n"}, {std::string("\0\0\0", 3), "#````\n"},
      {"a", "!80``\n"}, {"ab", "\"86(`\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.bytes), c.line);
}

TEST(UuCode, RoundTripsEveryByteAndEveryLength) {
  std::mt19937 random(7);
  // Length 0 is left out: its line is a lone '`', which decodes as last and not as data.
  for (std::size_t length = 1; length <= uu::line_bytes; ++length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(random() & 0xFF);
    std::string line = encode(bytes);
    std::string out;
    ASSERT_EQ(uu::decode_line(uu::without_line_end(line), out), uu::LineResult::data);
    EXPECT_EQ(out, bytes) << length;
  }
}

TEST(UuCode, DecodesWhatMailDoesToTheLines) {
  std::string out;
  // A blank stands for zero like '`'.
  EXPECT_EQ(uu::decode_line("#    ", out), uu::LineResult::data);
  EXPECT_EQ(out, std::string("\0\0\0", 3));
  // Trailing blanks lost on the way: the missing characters are zero.
  std::string shortened;
  // '$' announces 4 bytes, which take 8 characters; only two are there.
  EXPECT_EQ(uu::decode_line("$``", shortened), uu::LineResult::data);
  EXPECT_EQ(shortened, std::string(4, '\0'));
  // The zero line in each form, and nothing left of it.
  for (const char* last : {"`", " ", "", "` "}) {
    std::string none;
    EXPECT_EQ(uu::decode_line(last, none), uu::LineResult::last) << '"' << last << '"';
    EXPECT_TRUE(none.empty());
  }
  for (const char* ending : {"#0V%T\n", "#0V%T\r\n", "#0V%T\r\r\n", "#0V%T"})
    EXPECT_EQ(uu::without_line_end(ending), "#0V%T");
}

TEST(UuCode, RefusesCharactersOutsideTheCode) {
  for (const char* line : {"#0v%T", "a0V%T", "#0V%\x7f", "`x", "#0V\t%"}) {
    std::string out;
    EXPECT_EQ(uu::decode_line(line, out), uu::LineResult::malformed) << line;
  }
}

}  // namespace
