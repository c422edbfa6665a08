// The directory picker and the system information window.
#pragma once

// What pick_file returns; directory gets the directory shown last (empty when it does not
// fit its 41 bytes) and name the entry selected then (empty in an empty directory).
constexpr int pick_file_chosen = -1;     // Enter on a file
constexpr int pick_file_cancelled = -2;  // Esc

int pick_file(int top, int left, int rows, char* directory, char* name);
void show_system_info();
