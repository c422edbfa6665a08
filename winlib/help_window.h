// The help windows of the browser and the directory picker: a double-line box in blue on
// light grey with one text line a row from column 16, shown until any key.
#pragma once
#include <cstddef>

// Lines go on rows top + 1 onwards. Nothing opens when the window cannot be saved (the
// pool's message is then on the screen).
void show_help_window(int top, int left, int bottom, int right, const char* const* lines,
                      std::size_t line_count);

template <std::size_t N>
void show_help_window(int top, int left, int bottom, int right, const char* const (&lines)[N]) {
  show_help_window(top, left, bottom, right, lines, N);
}
