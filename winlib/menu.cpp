/*
 * Draws a one-row menu bar and the pull-down menus that belong to it, and runs their key loops. An
 * underscore in the bar string makes the next character a hot key. menu_bar() parses the string
 * into bar_state and leaves the chosen entry in current; pull_down_choice() places its box by that
 * entry, so menu_bar() has to run first. Left and Right in a pull-down step current and return a
 * code, so that the caller can open the neighbour.
 */
#include "winlib/menu.h"

#include <cstring>

#include "platform/console/keyboard.h"
#include "winlib/screen.h"

namespace {

constexpr int bar_row = 1;
constexpr int bar_width = 80;
constexpr int record_room = 10;  // nine entries and the closing mark

// One record for each marked word. The final record is not drawn or chosen: its column only bounds
// the pull-down of the entry before it.
struct BarEntry {
  char hot_key;    // the character after the underscore, as written
  int16_t start;   // index in the bar string of the entry's first character
  int16_t column;  // screen column of its first shown character
  int16_t length;  // string characters from start to the next blank or the end
  int16_t hot_at;  // index of the hot key in the bar string
};

// The bar's layout, rebuilt by every menu_bar call, and its current entry, which lives for
// the whole run so that the bar comes back where it was left.
struct MenuBarState {
  const char* bar = nullptr;
  BarEntry entries[record_room] = {};
  int record_count = 0;
  int16_t current = 0;
  int16_t last = 0;
};

MenuBarState bar_state;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Either case of the hot key matches. A zero low byte is ruled out, or a key without a character
// would match an item whose second character is the terminator.
bool matches(uint16_t key, char hot_key) {
  char typed = static_cast<char>(key & 0xFF);
  return typed != '\0' && (typed == lower(hot_key) || typed == upper(hot_key));
}

// Bars with more underscores than the table has room for keep their first ten records; the
// tenth then closes the bar.
void parse_bar(const char* bar) {
  // As an example, "_File _Edit _" gives records at columns 0, 5 and 10, and last becomes 1.
  bar_state.bar = bar;
  bar_state.record_count = 0;
  int index = 0, column = 0;
  while (index < bar_width && bar[index] != '\0' && bar_state.record_count < record_room) {
    if (bar[index] != '_') {
      ++index;
      ++column;
      continue;
    }
    int start = index;
    while (start > 0 && bar[start - 1] != ' ') --start;
    // Underscores take no screen column, so only the shown characters before the mark are counted
    // back: in "E_xit" the entry starts one column left of the x.
    int start_column = column;
    for (int k = start; k < index; ++k)
      if (bar[k] != '_') --start_column;
    int end = start;
    while (bar[end] != '\0' && bar[end] != ' ') ++end;
    BarEntry& entry = bar_state.entries[bar_state.record_count++];
    entry.hot_key = bar[index + 1];
    entry.start = static_cast<int16_t>(start);
    entry.column = static_cast<int16_t>(start_column);
    entry.length = static_cast<int16_t>(end - start);
    entry.hot_at = static_cast<int16_t>(index + 1);
    // Runs to the end of the word, so a second underscore inside it makes no second record.
    for (; index < end; ++index)
      if (bar[index] != '_') ++column;
  }
  // One is taken off for the closing record and one because indexes start at 0. With fewer than
  // two records last is negative, which stands for a bar without entries.
  bar_state.last = static_cast<int16_t>(bar_state.record_count - 2);
}

void draw_entry(int which, int attribute, int hot_key_attribute) {
  const BarEntry& entry = bar_state.entries[which];
  int column = entry.column;
  for (int k = entry.start; k < entry.start + entry.length && column < bar_width; ++k) {
    char c = bar_state.bar[k];
    if (c == '_') continue;
    put_cell(static_cast<uint8_t>(c), bar_row, column++, k == entry.hot_at ? hot_key_attribute : attribute);
  }
}

void draw_bar(int normal_attribute, int hot_key_attribute) {
  for (int column = 0; column < bar_width; ++column) put_cell(' ', bar_row, column, normal_attribute);
  // current may come from an earlier bar with more entries, so it is brought into range before it
  // is used.
  if (bar_state.current < 0) bar_state.current = bar_state.last;
  if (bar_state.current > bar_state.last) bar_state.current = 0;
  int highlight = reverse_attr(normal_attribute);
  for (int which = 0; which <= bar_state.last; ++which) {
    if (which == bar_state.current) draw_entry(which, highlight, highlight);
    else draw_entry(which, normal_attribute, hot_key_attribute);
  }
}

// A step past either end comes out at the other: with last at 3, 3 + 1 gives 0 and 0 - 1 gives 3.
void step_current(int by) {
  bar_state.current = static_cast<int16_t>(bar_state.current + by);
  if (bar_state.current > bar_state.last) bar_state.current = 0;
  if (bar_state.current < 0) bar_state.current = bar_state.last;
}

void paint_row(const char* slot, int row, int left, int width, int attribute) {
  // Bounded by the slot's size as well as the width, so a box wider than a slot never reads into
  // the next item.
  for (int k = 0; k < width && k < static_cast<int>(sizeof(MenuSlot)); ++k)
    put_cell(static_cast<uint8_t>(slot[k]), row, left + k, attribute);
}

void recolour_row(int row, int left, int right, int attribute) {
  // The low byte of the cell is its character; writing it back with another attribute moves the
  // highlight without needing the item texts.
  for (int column = left; column <= right; ++column)
    put_cell(static_cast<uint8_t>(read_cell(row, column) & 0xFF), row, column, attribute);
}

void copy_item(char* result, const MenuSlot& slot) {
  // At most sizeof(MenuSlot) - 1 characters are taken, so result needs room for sizeof(MenuSlot)
  // with the terminator.
  std::size_t length = strnlen(slot, sizeof(MenuSlot) - 1);
  std::memcpy(result, slot, length);
  result[length] = '\0';
}

}  // namespace

// Returns the hot key as written in the bar, whichever case was typed, or menu_cancelled or
// menu_help. Callers can therefore compare with the bar's own spelling.
int menu_bar(const char* bar, int normal_attribute, int hot_key_attribute) {
  parse_bar(bar);
  draw_bar(normal_attribute, hot_key_attribute);
  if (bar_state.last < 0) {  // a bar without entries can only be left
    for (;;) {
      uint16_t key = get_key();
      if (key == platform::keys::esc) return menu_cancelled;
      if (key == platform::keys::f1) return menu_help;
      beep();
    }
  }
  for (;;) {
    uint16_t key = get_key();
    switch (key) {
      case platform::keys::tab:
      case platform::keys::right:
        step_current(+1);
        draw_bar(normal_attribute, hot_key_attribute);
        continue;
      case platform::keys::shift_tab:
      case platform::keys::left:
        step_current(-1);
        draw_bar(normal_attribute, hot_key_attribute);
        continue;
      case platform::keys::esc:
        return menu_cancelled;
      case platform::keys::f1:
        return menu_help;
      case platform::keys::enter:
        return static_cast<unsigned char>(bar_state.entries[bar_state.current].hot_key);
      default:
        break;
    }
    for (int which = 0; which <= bar_state.last; ++which) {
      if (!matches(key, bar_state.entries[which].hot_key)) continue;
      // The order matters when the typed entry is already the current one: the second call then
      // puts the highlight back.
      draw_entry(bar_state.current, normal_attribute, normal_attribute);
      int highlight = reverse_attr(normal_attribute);
      draw_entry(which, highlight, highlight);
      bar_state.current = static_cast<int16_t>(which);
      return static_cast<unsigned char>(bar_state.entries[which].hot_key);
    }
    beep();
    draw_bar(normal_attribute, hot_key_attribute);
  }
}

// Returns the item's index from 0, or a menu code when no item was chosen. The screen under the
// box is restored before a shown menu returns.
int pull_down_choice(const MenuSlot* items, int top, int item_count, int attribute) {
  int outcome = menu_cancelled;
  int current = bar_state.current;
  if (current < 0 || current > bar_state.last) current = 0;
  // The border stands on the columns of this entry and the next record: columns 5 and 10 give an
  // inside from 6 to 9, four cells wide. For the last entry the next record is the closing one.
  int left = bar_state.entries[current].column + 1;
  int right = bar_state.entries[current + 1].column - 1;
  int bottom = top + item_count - 1;
  int width = right - left + 1;
  // save_region() is tested last, so that when an earlier test fails no region has been saved that
  // this return would have to restore.
  if (item_count <= 0 || bar_state.last < 0 || save_region(top - 1, left - 1, bottom + 1, right + 1) != 0) {
    set_cursor(10, 0);
    return menu_not_shown;
  }
  draw_box(top - 1, left - 1, bottom + 1, right + 1, attribute, 0);
  clear_area(top, left, bottom, right, attribute);
  set_cursor(25, 0);
  for (int k = 0; k < item_count; ++k) paint_row(items[k], top + k, left, width, attribute);
  int highlighted = top;
  int highlight = reverse_attr(attribute);
  for (bool open = true; open;) {
    recolour_row(highlighted, left, right, highlight);
    uint16_t key = get_key();
    switch (key) {
      case platform::keys::up:
        recolour_row(highlighted, left, right, attribute);
        highlighted = highlighted == top ? bottom : highlighted - 1;
        break;
      case platform::keys::down:
        recolour_row(highlighted, left, right, attribute);
        highlighted = highlighted == bottom ? top : highlighted + 1;
        break;
      case platform::keys::page_up:
      case platform::keys::page_down:
        // Painting all the rows also removes the highlight, which both keys then put on the first
        // item.
        for (int k = 0; k < item_count; ++k) paint_row(items[k], top + k, left, width, attribute);
        highlighted = top;
        break;
      case platform::keys::enter:
        outcome = highlighted - top;
        open = false;
        break;
      case platform::keys::esc:
        open = false;
        break;
      case platform::keys::shift_tab:
      case platform::keys::left:
        // Only current changes here; the bar shows the new entry when menu_bar() next draws it.
        step_current(-1);
        outcome = menu_to_left;
        open = false;
        break;
      case platform::keys::tab:
      case platform::keys::right:
        step_current(+1);
        outcome = menu_to_right;
        open = false;
        break;
      case platform::keys::f1:
        outcome = menu_help;
        open = false;
        break;
      default:
        for (int k = 0; k < item_count; ++k) {
          // An item's hot key is its second character, and the first item that matches wins. Other
          // keys leave the menu open without a beep.
          if (matches(key, items[k][1])) {
            outcome = k;
            open = false;
            break;
          }
        }
        break;
    }
  }
  restore_region();
  set_cursor(10, 0);
  return outcome;
}

// Returns 0 in three cases that only result tells apart: the text of the chosen item, a single
// blank after Esc, or its old content when the menu could not be shown.
int pull_down_menu(const MenuSlot* items, char* result, int top, int item_count, int attribute) {
  const int choice = pull_down_choice(items, top, item_count, attribute);
  // These codes have to be sorted out before choice is used as an index into items; result stays
  // untouched for them.
  if (choice == menu_help || choice == menu_to_left || choice == menu_to_right) return choice;
  if (choice == menu_cancelled) std::strcpy(result, " ");
  else if (choice != menu_not_shown) copy_item(result, items[choice]);
  return 0;
}
