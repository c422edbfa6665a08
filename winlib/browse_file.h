// The file browser: a text file in a bordered window that scrolls, moves and resizes.
#pragma once

// What browse_file returns: 0 when the user leaves it with Esc, else
constexpr int browse_no_memory = -1;  // no memory for the lines: nothing was shown
constexpr int browse_no_file = -2;    // no file name, or the file cannot be opened

int browse_file(int top, int left, int bottom, int right, const char* file_name);
