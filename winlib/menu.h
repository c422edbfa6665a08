// The menu bar on row 1 and the pull-down menus under its entries.
#pragma once

// One pull-down item: a terminated text padded with zero bytes.
using MenuSlot = char[80];

int menu_bar(const char* bar, int normal_attribute, int hot_key_attribute);
int pull_down_menu(const MenuSlot* items, char* result, int top, int item_count, int attribute);
