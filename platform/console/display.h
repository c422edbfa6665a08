// Display memory: the 16,000 bytes of the colour text adapter. Bytes 0-3999 are the visible
// page 0 (cell (row, column) at row*160 + column*2, character then attribute); bytes
// 4000-15999 are spare memory behind it, where the window library keeps its save pool.
// The terminal mirrors the visible page when the program waits (platform/console/terminal.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr std::size_t display_bytes = 16000;
constexpr std::size_t visible_page_bytes = 4000;
constexpr int page_rows = 25;
constexpr int page_columns = 80;
constexpr int row_stride = 160;

// The 16,000 bytes; unit tests read and write them directly.
uint8_t* display_memory();

// What the video BIOS reports about the mode in use: always 25 rows of 80 columns, colour.
struct VideoMode {
  int rows;
  int columns;
  bool colour;
};
VideoMode video_mode();

// The hardware cursor of page 0. A position off the page (row 25) hides it.
void set_cursor_position(int row, int column);
int cursor_row();
int cursor_column();

}  // namespace platform
