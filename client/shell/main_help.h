// F1 on the main menu bar: the main help file in the browser.
#pragma once

// Shows "kv_main.hlp" in the help window and returns when the user leaves it.
void main_help();
