// The line input field. Overwrite mode only: a key replaces the character under the cursor,
// nothing is inserted or shifted, and the text ends at the first empty position.
#include "winlib/input_field.h"

#include <cstring>

#include "platform/console/keyboard.h"
#include "winlib/screen.h"

namespace {

constexpr uint8_t hidden_dot = 0xF9;
constexpr uint8_t hidden_star = '*';

// Column 79 never takes a character, so the work copy never needs more than 79 of them.
constexpr int last_column = 79;
constexpr int work_size = 80;

}  // namespace

int input_field(char* text, int maximum_length, int row, int column, int attribute, int mode) {
  const bool hidden = mode == 1;
  const int hidden_attribute = reverse_attr(attribute);

  int end_column = column + (maximum_length > 0 ? maximum_length : 0);
  if (end_column > last_column) end_column = last_column;
  if (end_column < column) end_column = column;
  const int capacity = end_column - column;

  // The work copy; the caller's buffer is only written on Enter.
  char work[work_size];
  std::memset(work, 0, sizeof work);
  std::strncpy(work, text, work_size - 1);

  if (hidden) {
    for (int c = column; c < end_column; ++c) put_cell(hidden_dot, row, c, hidden_attribute);
  } else {
    put_text(work, row, column, attribute);
  }

  int cursor = column;
  for (;;) {
    set_cursor(row, cursor);
    const uint16_t key = get_key();
    const int position = cursor - column;
    const uint8_t character = static_cast<uint8_t>(key & 0xFF);

    if (key == platform::keys::enter) {
      const size_t length = std::strlen(work);
      std::memcpy(text, work, length + 1);
      return static_cast<int>(length);
    }
    if (key == platform::keys::esc) return input_cancelled;

    if (key == platform::keys::left) {
      if (cursor > column) --cursor;
      else beep();
    } else if (key == platform::keys::right) {
      if (cursor < end_column) ++cursor;
      else beep();
    } else if (key == platform::keys::backspace) {
      if (cursor > column) {
        --cursor;
        work[cursor - column] = '\0';
        if (hidden) put_cell(hidden_dot, row, cursor, hidden_attribute);
        else put_cell(' ', row, cursor, attribute);
      } else {
        beep();
      }
    } else if (character >= 0x20 && character <= 0x7E && position < capacity) {
      work[position] = static_cast<char>(character);
      if (hidden) put_cell(hidden_star, row, cursor, hidden_attribute);
      else put_cell(character, row, cursor, attribute);
      ++cursor;
    } else {
      beep();
    }
  }
}
