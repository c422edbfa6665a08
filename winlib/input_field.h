// The line input field: overwrite-mode editing of one line in place, visible or hidden.
#pragma once

int input_field(char* text, int maximum_length, int row, int column, int attribute, int mode);
