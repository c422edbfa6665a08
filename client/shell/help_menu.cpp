#include "client/shell/help_menu.h"

// Not built yet: the pull-down and its actions come with their own work. Until then the
// main loop's entry returns at once and the bar is shown again.
int help_menu() { return 0; }
