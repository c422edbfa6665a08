// The Help pull-down of the main bar.
#pragma once

int help_menu();
