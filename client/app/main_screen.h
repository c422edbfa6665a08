// The main screen: title, the bar texts on row 1, the black work area, the status line with
// the profile's system and user, and the key help on row 24.
#pragma once

// Rows 0 and 1: the title and the bar's texts as they stand before the bar is shown.
void draw_title_and_bar();

// Rows 0 to 24, all but the menu bar's own highlighting.
void draw_main_screen();
