// Screen and window primitives: the 80-column text screen in display memory, the window
// save stack in the pool behind the visible page, borders, cursor, keyboard, speaker, delay.
// Rows come first, then columns; rectangles are top, left, bottom, right, inclusive.
#pragma once
#include <cstdint>

struct ScreenInfo {
  uint8_t rows;      // text rows (25)
  uint8_t columns;   // text columns (80)
  uint16_t segment;  // 0xB800 colour, 0xB000 monochrome
};

// Filled once by init_screen.
const ScreenInfo& screen_info();

void init_screen();
void put_cell(uint8_t character, int row, int column, int attribute);
void put_text(const char* text, int row, int column, int attribute);
uint16_t read_cell(int row, int column);
void clear_screen(int attribute);
void clear_area(int top, int left, int bottom, int right, int attribute);
// draw_box, save_region, open_window and push_status_row return 0 when done, or
// window_no_room when the save pool, its descriptors or the status row copies are full
// (save_region then says so on row 22); center_text returns 0, or text_too_wide when the
// width is more than the screen's.
constexpr int window_no_room = -1;
constexpr int text_too_wide = -1;

int draw_box(int top, int left, int bottom, int right, int attribute, int style);
int save_region(int top, int left, int bottom, int right);
void restore_region();
int open_window(int top, int left, int bottom, int right, int attribute, int style);
void set_cursor(int row, int column);
uint16_t get_key();
void beep();
void tone(int frequency, int duration);
void delay_ticks(int duration);
int reverse_attr(int attribute);
int push_status_row(const char* message);
void pop_status_row();
int center_text(char* text, int width);

// The number of regions on the window save stack (for callers that check their pairing).
int saved_region_count();
