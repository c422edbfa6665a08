// The line input field: overwrite-mode editing of one line in place, visible or hidden.
#pragma once

// Returns the length of the text taken on Enter (written into text), or input_cancelled on
// Esc (text untouched). Mode 1 hides the text.
constexpr int input_cancelled = -1;

int input_field(char* text, int maximum_length, int row, int column, int attribute, int mode);
