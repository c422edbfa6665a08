// The file browser: a text file in a bordered window that scrolls, moves and resizes.
#pragma once

int browse_file(int top, int left, int bottom, int right, const char* file_name);
