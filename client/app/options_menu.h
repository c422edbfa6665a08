// The Options pull-down of the main bar.
#pragma once

int options_menu();
