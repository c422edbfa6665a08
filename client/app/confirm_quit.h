// The quit question of the Quit entry and of Escape on the bar.
#pragma once

// Asks "ARE YOU SURE (Y/N)?"; on yes clears the screen and ends the program with status 0,
// otherwise returns.
void confirm_quit();
