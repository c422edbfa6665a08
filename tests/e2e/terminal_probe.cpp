// A small program for the end-to-end tests of the host layer's terminal: it shows all 256
// character codes and all colour attributes from display memory, and reports the key word
// of every key it gets on row 0. Ctrl-Q ends it with status 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/display.h"
#include "platform/console/keyboard.h"
#include "platform/console/terminal.h"
#include "platform/dos/interrupt.h"

namespace {

void put(int row, int column, uint8_t character, uint8_t attribute) {
  uint8_t* cell = platform::display_memory() + row * platform::row_stride + column * 2;
  cell[0] = character;
  cell[1] = attribute;
}

void put_text(int row, int column, const char* text, uint8_t attribute) {
  for (; *text && column < 80; ++text) put(row, column++, static_cast<uint8_t>(*text), attribute);
}

void on_interrupt() {
  put_text(0, 40, "INTERRUPTED", 0x0F);
  std::exit(255);
}

}  // namespace

int main() {
  if (!platform::terminal_present()) {
    std::fprintf(stderr, "terminal_probe: needs a terminal\n");
    return 1;
  }
  platform::terminal_start();
  platform::install_interrupt(on_interrupt);
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) put(row, column, ' ', 0x07);
  // Rows 2-9: the codes 0-255, 32 to a row.
  for (int code = 0; code < 256; ++code) put(2 + code / 32, code % 32, static_cast<uint8_t>(code), 0x07);
  // Rows 12-19: background 0-7 by row, foreground 0-15 by column; row 20: blinking cells.
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < 16; ++foreground)
      put(12 + background, foreground, 'X', static_cast<uint8_t>(background << 4 | foreground));
  for (int column = 0; column < 4; ++column) put(20, column, 'B', 0x9E);
  platform::set_cursor_position(25, 0);
  unsigned count = 0;
  for (;;) {
    uint16_t word = platform::read_key();
    if (word == 0x1011) break;  // Ctrl-Q
    char text[40];
    std::snprintf(text, sizeof text, "key=%04X n=%u", word, ++count);
    put_text(0, 0, text, 0x07);
  }
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) put(row, column, ' ', 0x00);
  return 0;
}
