/*
 * Holds the single display shared by the whole program, zeroed at start. Callers write cells
 * straight through the returned pointer, and the cursor is stored unchecked so that an off-page
 * position can be kept.
 */
#include "platform/console/display.h"

namespace platform {

namespace {

struct Display {
  uint8_t memory[display_bytes] = {};
  int cursor_row = 0;
  int cursor_column = 0;
};

Display display;

}  // namespace

uint8_t* display_memory() { return display.memory; }

VideoMode video_mode() { return VideoMode{page_rows, page_columns, true}; }

void set_cursor_position(int row, int column) {
  display.cursor_row = row;
  display.cursor_column = column;
}

int cursor_row() { return display.cursor_row; }
int cursor_column() { return display.cursor_column; }

}  // namespace platform
