/*
 * Converts between raw bytes and text lines, three bytes to four characters of six bits each. The
 * encoder adds a length character and a line feed; the decoder uses that length to drop the
 * padding of the last group. It checks every character before appending anything, so a malformed
 * line leaves the output untouched. Line ends lie outside the code, so callers strip them with
 * without_line_end first.
 */
#include "tools/uu/uu_code.h"

namespace uu {

namespace {

// The value must be 0 to 63; 63 gives '_'.
char encode_six(unsigned value) { return value == 0 ? '`' : static_cast<char>(value + 32); }

// The six bits a character stands for; -1 outside the code.
int decode_six(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x20 || u > 0x60) return -1;
  // The mask lets '`' (0x60 - 0x20 = 0x40) come out as zero, just like a blank.
  return (u - 0x20) & 0x3F;
}

}  // namespace

// A count of 45 is written as 'M' (77); above 63 the length would no longer fit one character. A
// count of zero gives the closing line.
std::string encode_line(const std::uint8_t* data, std::size_t count) {
  std::string line;
  line.reserve(2 + (count + 2) / 3 * 4);
  line += encode_six(static_cast<unsigned>(count));
  for (std::size_t i = 0; i < count; i += 3) {
    const unsigned a = data[i];
    const unsigned b = i + 1 < count ? data[i + 1] : 0;
    const unsigned c = i + 2 < count ? data[i + 2] : 0;
    // "Cat" (0x43 0x61 0x74) splits into 16, 54, 5 and 52, written as "0V%T".
    line += encode_six(a >> 2);
    line += encode_six(((a & 0x03) << 4) | (b >> 4));
    line += encode_six(((b & 0x0F) << 2) | (c >> 6));
    line += encode_six(c & 0x3F);
  }
  line += '\n';
  return line;
}

LineResult decode_line(std::string_view line, std::string& out) {
  if (line.empty()) return LineResult::last;
  const int length = decode_six(line[0]);
  if (length < 0) return LineResult::malformed;
  if (length == 0) {
    for (char c : line.substr(1))
      if (c != ' ' && c != '`') return LineResult::malformed;
    return LineResult::last;
  }
  // A length of 4 needs two groups, so eight characters.
  const std::size_t needed = (static_cast<std::size_t>(length) + 2) / 3 * 4;
  std::string_view text = line.substr(1);
  // Characters past the groups the length needs (some encoders add one) are passed over,
  // but they too must belong to the code.
  for (char c : text)
    if (decode_six(c) < 0) return LineResult::malformed;
  unsigned group[4];
  int produced = 0;
  for (std::size_t i = 0; i < needed; i += 4) {
    for (std::size_t k = 0; k < 4; ++k) {
      if (i + k < text.size()) {
        const int six = decode_six(text[i + k]);
        if (six < 0) return LineResult::malformed;
        group[k] = static_cast<unsigned>(six);
      } else {
        group[k] = 0;
      }
    }
    const unsigned char bytes[3] = {static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4)),
                                    static_cast<unsigned char>(((group[1] & 0x0F) << 4) | (group[2] >> 2)),
                                    static_cast<unsigned char>(((group[2] & 0x03) << 6) | group[3])};
    for (unsigned char byte : bytes)
      if (produced < length) {
        out += static_cast<char>(byte);
        ++produced;
      }
  }
  return LineResult::data;
}

std::string_view without_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace uu
