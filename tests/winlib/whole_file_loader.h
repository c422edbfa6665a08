// The browser's former loader, which read the whole file into memory before its first screen.
// Kept as the reference that the lines found on demand (winlib/text_lines.h) are compared with.
#pragma once

#include <string>
#include <vector>

// Every line of the file in order, as the browser shows them; false when it cannot be opened.
bool load_whole_file(const char* dos_path, std::vector<std::string>& lines);
