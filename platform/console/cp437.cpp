/*
 * Finds the code page 437 byte for a Unicode character: printable ASCII maps to itself, the upper
 * half is searched in the glyph table, and anything else gives -1.
 */
#include "platform/console/cp437.h"

namespace platform {

int cp437_code_for(char32_t glyph) {
  if (glyph >= 0x20 && glyph < 0x7F) return static_cast<int>(glyph);
  for (int code = 128; code < 256; ++code)
    if (cp437_glyphs[code] == glyph) return code;
  return -1;
}

}  // namespace platform
