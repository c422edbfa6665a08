/*
 * Saves the screen under the window, draws over it, waits for one key and puts the screen back;
 * the caller has to choose a box tall enough for line_count rows.
 */
#include "winlib/help_window.h"

#include "winlib/screen.h"

namespace {
constexpr int attr_help = 0x71;
constexpr int text_column = 16;
}  // namespace

void show_help_window(int top, int left, int bottom, int right, const char* const* lines,
                      std::size_t line_count) {
  if (save_region(top, left, bottom, right) != 0) return;
  clear_area(top, left, bottom, right, attr_help);
  draw_box(top, left, bottom, right, attr_help, 1);
  for (std::size_t i = 0; i < line_count; ++i)
    put_text(lines[i], top + 1 + static_cast<int>(i), text_column, attr_help);
  get_key();
  restore_region();
}
