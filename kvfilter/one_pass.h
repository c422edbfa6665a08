// The usual block in one pass: interpreted and written straight from where it lies in the
// input buffer, without marks. A block that centres a line or ends the text needs the whole
// block marked first (the centring counts positions up to the line's newline, the end of
// text takes back the character before it), so it is left to interpret_block and
// write_block; the result is the same either way.
#pragma once

#include "kvfilter/char_sink.h"

namespace kvfilter {

// Writes the block of length characters at chars to output and returns true; or returns
// false, having written nothing, when the block holds a centring code or character or the
// end-of-text code.
bool filter_in_one_pass(const unsigned char* chars, int length, CharSink& output);

}  // namespace kvfilter
