// The directory picker and the system information window.
#pragma once

int pick_file(int top, int left, int rows, char* directory, char* name);
void show_system_info();
