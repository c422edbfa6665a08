// F1 on the main menu bar: the main help file in the browser.
#pragma once

// Shows "kv_main.hlp" in the help window and returns when the user leaves it.
void main_help();

// Shows a help file in the same window; a file that cannot be shown is reported.
void show_help_file(const char* name);
