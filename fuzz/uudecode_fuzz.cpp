// uudecode's line decoder on a block of any lines: no line yields more than its length
// character can say (63 bytes), and whatever bytes a line decodes to come back the same
// through the encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/uu/uu_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view block(reinterpret_cast<const char*>(data), size);
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::string_view line = uu::without_line_end(block.substr(0, end));
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);

    std::string bytes;
    const uu::LineResult result = uu::decode_line(line, bytes);
    if (bytes.size() > 63) std::abort();
    if (result == uu::LineResult::malformed) continue;
    for (std::size_t from = 0; from < bytes.size(); from += uu::line_bytes) {
      const std::string piece = bytes.substr(from, uu::line_bytes);
      std::string encoded =
          uu::encode_line(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
      if (!encoded.empty() && encoded.back() == '\n') encoded.pop_back();
      std::string again;
      if (uu::decode_line(encoded, again) != uu::LineResult::data || again != piece) std::abort();
    }
  }
  return 0;
}
