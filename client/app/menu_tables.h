// The entries of the three pull-down menus of the main bar, one table after the other (Send,
// Options, Help). Each entry's letter is its second character, after the blank.
#pragma once
#include "winlib/menu.h"

inline constexpr int menu_entries = 5;

inline const MenuSlot menu_tables[3 * menu_entries] = {
    " Edit Mail",      " Send Mail",     " Mail Many",     " Binary Send",  " Attach File",
    " Change Profile", " Maillist Edit", " View DOS File", " Shell to DOS", " KV-Update",
    " About KORVEL",   " How To Use",    " Send",          " Receive",      " Options",
};

inline const MenuSlot* const send_table = menu_tables;
inline const MenuSlot* const options_table = menu_tables + menu_entries;
inline const MenuSlot* const help_table = menu_tables + 2 * menu_entries;
