#include "platform/console/key_decoder.h"

#include "platform/console/cp437.h"
#include "platform/console/keyboard.h"

namespace platform {

namespace {

constexpr uint16_t f11 = 0x8500, f12 = 0x8600, keypad_five = 0x4C00;

// Shift is bit 0 of (modifier - 1) in the terminals' "1;2A" notation.
bool shifted(int modifier) { return modifier > 1 && ((modifier - 1) & 1) != 0; }

uint16_t arrow(char final, bool shift) {
  switch (final) {
    case 'A':
      return shift ? keys::shift_up : keys::up;
    case 'B':
      return shift ? keys::shift_down : keys::down;
    case 'C':
      return shift ? keys::shift_right : keys::right;
    case 'D':
      return shift ? keys::shift_left : keys::left;
    default:
      return 0;
  }
}

// F1-F10 as scan codes 0x3B-0x44; with Shift 0x54-0x5D.
uint16_t function_key(int number, bool shift) {
  if (number >= 1 && number <= 10) return static_cast<uint16_t>(((shift ? 0x54 : 0x3B) + number - 1) << 8);
  if (number == 11) return f11;
  if (number == 12) return f12;
  return 0;
}

uint16_t tilde_key(int code, int modifier) {
  switch (code) {
    case 1:
    case 7:
      return keys::home;
    case 2:
      return keys::ins;
    case 3:
      return keys::del;
    case 4:
    case 8:
      return keys::end;
    case 5:
      return keys::page_up;
    case 6:
      return keys::page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(code - 10, shifted(modifier));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(code - 11, shifted(modifier));
    case 23:
    case 24:
      return function_key(code - 12, false);
    default:
      return 0;
  }
}

}  // namespace

uint16_t KeyDecoder::decode(int first, const ByteReader& more) {
  if (first == 0x1B) {
    int next = more(escape_wait_ms);
    if (next < 0) return keys::esc;
    if (next == '[') return control_sequence(more);
    if (next == 'O') return single_shift(more);
    // Esc and then some other key (Alt held, or two keys in a row): both count.
    pending_ = next;
    return keys::esc;
  }
  if (first >= 0x80) return utf8(first, more);
  if (first == 0) return 0x0300;  // Ctrl-@
  return key_word_for_character(static_cast<unsigned char>(first));
}

uint16_t KeyDecoder::control_sequence(const ByteReader& more) {
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool any_digit = false;
  int byte = more(escape_wait_ms);
  if (byte == '[') {  // the Linux console's F1-F5: Esc [ [ A .. E
    int letter = more(escape_wait_ms);
    return letter >= 'A' && letter <= 'E' ? function_key(letter - 'A' + 1, false) : 0;
  }
  for (int length = 0; byte >= 0 && length < 32; ++length, byte = more(escape_wait_ms)) {
    if (byte >= '0' && byte <= '9') {
      // No key has a number of five digits: a longer one stops growing instead of overflowing.
      if (count < 4 && params[count] < 10000) params[count] = params[count] * 10 + (byte - '0');
      any_digit = true;
      continue;
    }
    if (byte == ';') {
      ++count;
      continue;
    }
    if (byte >= 0x20 && byte <= 0x3F) continue;  // other parameter and intermediate bytes
    break;
  }
  if (byte < 0x40 || byte > 0x7E) return 0;  // cut off, or no final byte
  int first = any_digit ? params[0] : 0;
  int modifier = count >= 1 ? params[1] : 1;
  char final = static_cast<char>(byte);
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      return arrow(final, shifted(modifier));
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return arrow(static_cast<char>(final - 'a' + 'A'), true);
    case 'H':
      return keys::home;
    case 'F':
      return keys::end;
    case 'E':
      return keypad_five;
    case 'Z':
      return keys::shift_tab;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final - 'P' + 1, shifted(modifier));
    case '~':
      return tilde_key(first, modifier);
    default:
      return 0;
  }
}

uint16_t KeyDecoder::single_shift(const ByteReader& more) {
  int byte = more(escape_wait_ms);
  int modifier = 1;
  if (byte >= '1' && byte <= '9') {  // some terminals put the modifier here: Esc O 2 A
    modifier = byte - '0';
    byte = more(escape_wait_ms);
  }
  if (byte < 0) return 0;
  switch (byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      return arrow(static_cast<char>(byte), shifted(modifier));
    case 'H':
      return keys::home;
    case 'F':
      return keys::end;
    case 'E':
      return keypad_five;
    case 'M':
      return keys::enter;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(byte - 'P' + 1, shifted(modifier));
    default:
      break;
  }
  // The numeric keypad in application mode sends its characters this way.
  static const char keypad[] = "*+,-./0123456789";  // Esc O j .. Esc O y
  if (byte >= 'j' && byte <= 'y')
    return key_word_for_character(static_cast<unsigned char>(keypad[byte - 'j']));
  if (byte == 'X') return key_word_for_character('=');
  return 0;
}

uint16_t KeyDecoder::utf8(int first, const ByteReader& more) {
  int length = 0;
  char32_t code = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 1;
    code = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    length = 2;
    code = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    length = 3;
    code = first & 0x07;
  } else {
    return 0;  // a stray continuation byte or no UTF-8 at all
  }
  for (int i = 0; i < length; ++i) {
    int byte = more(escape_wait_ms);
    if (byte < 0 || (byte & 0xC0) != 0x80) {
      if (byte >= 0) pending_ = byte;
      return 0;
    }
    code = code << 6 | static_cast<char32_t>(byte & 0x3F);
  }
  int character = cp437_code_for(code);
  return character < 0 ? 0 : static_cast<uint16_t>(character);
}

}  // namespace platform
