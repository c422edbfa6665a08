/*
 * Walks the name byte by byte and appends one, two or four characters for each.
 */
#include "safe_name/shown_name.h"

namespace safe_name {

std::string shown_name(std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '^';
      // Flipping this bit turns 0x1B into '[' (0x5B) and 0x7F into '?' (0x3F).
      shown += static_cast<char>(byte ^ 0x40);
    } else if (byte >= 0x80) {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace safe_name
