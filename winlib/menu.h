// The menu bar on row 1 and the pull-down menus under its entries.
#pragma once

// One pull-down item: a terminated text padded with zero bytes.
using MenuSlot = char[80];

// menu_bar returns the hot key (its character) of the entry chosen, or one of these; F1
// also ends pull_down_menu with menu_help.
constexpr int menu_cancelled = -1;  // Esc on the bar, or in a pull-down for pull_down_choice
constexpr int menu_help = 0x3B00;   // F1, as its key word

// pull_down_menu returns 0 with the item chosen copied into result (" " for Esc), or one of
// these, after moving the bar's current entry, so that the caller opens the next pull-down:
constexpr int menu_to_left = -3;   // Left or Shift-Tab
constexpr int menu_to_right = -4;  // Right or Tab

// pull_down_choice returns the index of the item chosen (0 to item_count - 1; menu_help, a
// key word, is larger than any index), menu_cancelled for Esc, or one of menu_help,
// menu_to_left and menu_to_right as above; menu_not_shown when there was no room for the
// pull-down (or nothing to show).
constexpr int menu_not_shown = -2;

int menu_bar(const char* bar, int normal_attribute, int hot_key_attribute);
int pull_down_menu(const MenuSlot* items, char* result, int top, int item_count, int attribute);
int pull_down_choice(const MenuSlot* items, int top, int item_count, int attribute);
