// The file browser. The file stays open while it is shown: its lines are found as far as the
// window needs them and read back from a few cached pages, so a file of any size opens at once
// and every key costs a screen's worth of reading. Lines are known by their numbers.
#include "winlib/browse_file.h"

#include <cstdint>
#include <cstring>

#include "platform/command/command.h"
#include "platform/console/keyboard.h"
#include "platform/console/terminal.h"
#include "winlib/help_window.h"
#include "winlib/screen.h"
#include "winlib/text_lines.h"

namespace {

constexpr int attr_window = 0x1F;
constexpr int attr_keys = 0x1E;
constexpr int attr_alert = 0xCF;

constexpr int line_buffer_size = TextLines::longest_line + 1;

constexpr char browse_status[] =
    "BROWSE MODE: F1=HELP F2=MOVE Win F3=RESIZE Win                         ESC=EXIT ";
static_assert(sizeof browse_status - 1 == 80);
constexpr char move_status[] = "MOVE WINDOW:  use arrows to move   ESC to exit.";
constexpr char resize_status[] =
    "RESIZE WINDOW: use arrows to increase, Shifted arrows to decrease   ESC to EXIT";
constexpr char lost_status[] =
    "The file became shorter while it was shown. Press any key.                      ";
static_assert(sizeof lost_status - 1 == 80);

constexpr const char* help_lines[] = {
    "--------------- BROWSE HELP ----------------", "Note message bar at bottom of screen.       ",
    "BROWSE MODE:                                ", "   Use F1 to see this HELP window.          ",
    "   Use F2 to switch to MOVE (window) MODE.  ", "   Use F3 to switch to RESIZE (window) MODE.",
    "   Use PgDn/PgUp and arrow keys to move text", "   Use ESC to EXIT BROWSE.                  ",
    "MOVE (window) MODE:                         ", "   Use arrow keys to move window.           ",
    "   Use ESC to return to BROWSE mode.        ", "RESIZE (window) MODE:                       ",
    "   Use arrow keys to increase size of window", "   Use shifted arrow keys to decrease size. ",
    "   Use ESC to return to BROWSE mode.        ", "------- Press any key to EXIT HELP ---------",
};

// The browse state: one browse at a time.
struct BrowseState {
  int top = 0, left = 0, bottom = 0, right = 0;  // the text area, inside the border
  TextLines lines;
  std::int64_t top_line = 0;
  std::int64_t bottom_line = 0;
  std::int64_t current_line = 0;
  int cursor_row = 0, cursor_column = 0;
  char line_buffer[line_buffer_size] = {};
  // Set only when the window's region really is on the save stack, so that the browser
  // never takes down a region that belongs to its caller.
  bool window_saved = false;
  bool status_pushed = false;
};

BrowseState browse;

void release_browse() {
  browse.lines.release();
  browse.top_line = browse.bottom_line = browse.current_line = 0;
}

void draw_border() {
  draw_box(browse.top - 1, browse.left - 1, browse.bottom + 1, browse.right + 1, attr_window, 0);
}

void place_cursor() { set_cursor(browse.cursor_row, browse.cursor_column); }

// Control codes 1-13 and the upper half take their column but show as blanks.
void draw_line(std::int64_t line, int row) {
  browse.lines.copy(line, browse.line_buffer);
  const unsigned char* text = reinterpret_cast<const unsigned char*>(browse.line_buffer);
  for (int column = browse.left; *text && column <= browse.right; ++text, ++column) {
    const unsigned char c = *text;
    if ((c >= 1 && c <= 13) || c >= 128) continue;
    put_cell(c, row, column, attr_window);
  }
}

void redraw_text_area() {
  clear_area(browse.top, browse.left, browse.bottom, browse.right, attr_window);
  std::int64_t line = browse.top_line;
  std::int64_t drawn = line;
  for (int row = browse.top; row <= browse.bottom; ++row) {
    draw_line(line, row);
    drawn = line;
    if (browse.lines.is_last(line)) break;
    ++line;
  }
  browse.bottom_line = browse.lines.is_last(drawn) ? drawn : drawn + 1;
  browse.current_line = browse.top_line;
  browse.cursor_row = browse.top;
  browse.cursor_column = browse.left;
}

// After Up, Down or Enter the cursor may not stand beyond the end of the current line.
void pull_back_column() {
  browse.lines.copy(browse.current_line, browse.line_buffer);
  const int length = static_cast<int>(std::strlen(browse.line_buffer));
  const int offset = browse.cursor_column - browse.left;
  browse.cursor_column = browse.left + (offset < length ? offset : length);
}

void key_down_pressed() {
  if (browse.lines.is_last(browse.current_line)) {
    beep();
    return;
  }
  const std::int64_t next = browse.current_line + 1;
  if (next == browse.bottom_line) {
    const int row = browse.cursor_row, column = browse.cursor_column;
    ++browse.top_line;
    redraw_text_area();
    browse.cursor_row = row;
    browse.cursor_column = column;
  } else {
    ++browse.cursor_row;
  }
  browse.current_line = next;
  pull_back_column();
}

void key_up_pressed() {
  if (browse.current_line == 0) {
    beep();
    return;
  }
  if (browse.current_line == browse.top_line) {
    const int column = browse.cursor_column;
    --browse.top_line;
    redraw_text_area();
    browse.cursor_column = column;
  } else {
    --browse.current_line;
    --browse.cursor_row;
  }
  pull_back_column();
}

void key_page_down_pressed() {
  if (browse.lines.is_last(browse.bottom_line)) {
    beep();
    return;
  }
  browse.top_line = browse.bottom_line;
  redraw_text_area();
}

void key_page_up_pressed() {
  if (browse.top_line == 0) {
    beep();
    return;
  }
  const int rows = browse.bottom - browse.top + 1;
  browse.top_line = browse.top_line > rows ? browse.top_line - rows : 0;
  redraw_text_area();
}

void show_help() { show_help_window(3, 15, 20, 60, help_lines); }

// Puts the window on the new text area when the whole window stays on the screen and the text
// area keeps at least one row and one column; otherwise beeps and leaves it where it is.
bool place_window(int top, int left, int bottom, int right) {
  if (top < 1 || bottom > 23 || left < 1 || right > 78 || bottom < top || right < left) {
    beep();
    return false;
  }
  if (browse.window_saved) restore_region();
  browse.top = top;
  browse.left = left;
  browse.bottom = bottom;
  browse.right = right;
  browse.window_saved = save_region(top - 1, left - 1, bottom + 1, right + 1) == 0;
  draw_border();
  clear_area(top, left, bottom, right, attr_window);
  redraw_text_area();
  return true;
}

void move_mode() {
  if (push_status_row(move_status) != 0) {
    beep();
    return;
  }
  put_text("MOVE WINDOW:", 24, 0, attr_alert);
  set_cursor(25, 0);
  for (;;) {
    const uint16_t key = get_key();
    const int t = browse.top, l = browse.left, b = browse.bottom, r = browse.right;
    if (key == platform::keys::up) place_window(t - 1, l, b - 1, r);
    else if (key == platform::keys::down) place_window(t + 1, l, b + 1, r);
    else if (key == platform::keys::left) place_window(t, l - 1, b, r - 1);
    else if (key == platform::keys::right) place_window(t, l + 1, b, r + 1);
    else if (key == platform::keys::esc) break;
    else beep();
  }
  pop_status_row();
  browse.cursor_row = browse.top;
  browse.cursor_column = browse.left;
}

void resize_mode() {
  if (push_status_row(resize_status) != 0) {
    beep();
    return;
  }
  put_text("RESIZE WINDOW:", 24, 0, attr_alert);
  for (;;) {
    place_cursor();
    const uint16_t key = get_key();
    const int t = browse.top, l = browse.left, b = browse.bottom, r = browse.right;
    if (key == platform::keys::up) place_window(t - 1, l, b, r);
    else if (key == platform::keys::down) place_window(t, l, b + 1, r);
    else if (key == platform::keys::left) place_window(t, l - 1, b, r);
    else if (key == platform::keys::right) place_window(t, l, b, r + 1);
    else if (key == platform::keys::shift_up) place_window(t, l, b - 1, r);
    else if (key == platform::keys::shift_down) place_window(t + 1, l, b, r);
    else if (key == platform::keys::shift_left) place_window(t, l, b, r - 1);
    else if (key == platform::keys::shift_right) place_window(t, l + 1, b, r);
    else if (key == platform::keys::esc) break;
    else beep();
  }
  pop_status_row();
}

void command_shell() {
  if (save_region(0, 0, 24, 79) != 0) return;  // no room to put the screen back afterwards
  clear_area(0, 0, 24, 79, attr_window);
  put_text("Type 'exit' to return to Text Editor.", 0, 0, attr_window);
  set_cursor(1, 0);
  platform::run_command_line("command");
  restore_region();
  place_cursor();
  browse.lines.reread();  // the user may have changed the file
}

void show_browse_status() {
  browse.status_pushed = push_status_row(browse_status) == 0;
  if (!browse.status_pushed) return;
  put_text("BROWSE MODE:", 24, 0, attr_keys);
  put_text("F1", 24, 13, attr_keys);
  put_text("F2", 24, 21, attr_keys);
  put_text("F3", 24, 33, attr_keys);
  put_text("ESC", 24, 71, attr_keys);
}

// The file no longer holds the lines the window shows: say so and wait for a key.
void say_file_lost() {
  if (push_status_row(lost_status) != 0) return;
  put_text(lost_status, 24, 0, attr_alert);
  set_cursor(25, 0);
  get_key();
  pop_status_row();
}

void end_browse() {
  if (browse.status_pushed) pop_status_row();
  if (browse.window_saved) restore_region();
  release_browse();
}

}  // namespace

int browse_file(int top, int left, int bottom, int right, const char* file_name) {
  if (!file_name) return browse_no_file;
  release_browse();
  browse.window_saved = browse.status_pushed = false;

  // The pages and the index come first, so that a lack of memory draws nothing.
  if (!browse.lines.reserve()) {
    release_browse();
    return browse_no_memory;
  }
  if (!browse.lines.open(file_name)) {
    release_browse();
    return browse_no_file;
  }

  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom > 24) bottom = 24;
  if (right > 79) right = 79;
  browse.top = top + 1;
  browse.left = left + 1;
  browse.bottom = bottom - 1;
  browse.right = right - 1;
  browse.window_saved = save_region(top, left, bottom, right) == 0;
  draw_border();
  // Reaches the terminal before the first read, so it stays for as long as reading the first
  // screen takes: on a slow disk or network drive the user sees why nothing shows yet.
  put_text("Loading File...", bottom, browse.left, attr_alert);
  platform::terminal_flush();
  browse.top_line = 0;
  redraw_text_area();
  draw_border();  // takes the loading message away
  show_browse_status();

  while (!browse.lines.lost()) {
    place_cursor();
    const uint16_t key = get_key();
    switch (key) {
      case platform::keys::down:
        key_down_pressed();
        break;
      case platform::keys::enter:
        browse.cursor_column = browse.left;
        key_down_pressed();
        break;
      case platform::keys::up:
        key_up_pressed();
        break;
      case platform::keys::page_down:
        key_page_down_pressed();
        break;
      case platform::keys::page_up:
        key_page_up_pressed();
        break;
      case platform::keys::f1:
        show_help();
        break;
      case platform::keys::f2:
        move_mode();
        break;
      case platform::keys::f3:
        resize_mode();
        break;
      case platform::keys::f5:
        command_shell();
        break;
      case platform::keys::esc:
        end_browse();
        return 0;
      default:
        beep();
        break;
    }
  }
  say_file_lost();
  end_browse();
  return 0;
}
