// The key decoder on any bytes a terminal (or noise on its line) may send: each byte begins a
// key or is taken by the one before it, and no sequence reads past the input.
#include <cstddef>
#include <cstdint>

#include "platform/console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::KeyDecoder decoder;
  std::size_t at = 0;
  const platform::ByteReader more = [&](int) { return at < size ? data[at++] : -1; };
  while (at < size || decoder.has_pending()) {
    const int first = decoder.has_pending() ? decoder.take_pending() : data[at++];
    decoder.decode(first, more);
  }
  return 0;
}
