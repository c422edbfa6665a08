// Turns the bytes a terminal sends for a key into the key word the PC keyboard gives for it:
// escape sequences of the cursor, editing and function keys in the forms terminals send
// them (with or without the keypad switched on, Shift as a modifier), a lone Esc told from a
// sequence by the time the next byte takes, UTF-8 characters, control characters.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// Gives the next input byte, or -1 when none comes within `wait_ms` milliseconds.
using ByteReader = std::function<int(int wait_ms)>;

// How long the rest of an escape sequence may take after the Esc byte.
constexpr int escape_wait_ms = 50;

class KeyDecoder {
 public:
  // Decodes the key that begins with `first`; reads the rest of it through `more`. Returns 0
  // for input that is no key (an unknown or cut-off sequence, a character outside the code
  // page), which the caller skips.
  uint16_t decode(int first, const ByteReader& more);

  // A byte read ahead (the key after an Esc that began no sequence), to be decoded next.
  bool has_pending() const { return pending_ >= 0; }
  int take_pending() {
    int byte = pending_;
    pending_ = -1;
    return byte;
  }

 private:
  uint16_t control_sequence(const ByteReader& more);
  uint16_t single_shift(const ByteReader& more);
  uint16_t utf8(int first, const ByteReader& more);
  int pending_ = -1;
};

}  // namespace platform
