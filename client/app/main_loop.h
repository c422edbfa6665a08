// The client's start-up and its main loop: the menu bar shown again and again, and the
// dispatch on what the user chose.
#pragma once

// Start-up after the terminal is taken: the window library, the interrupt keys, a cleared
// screen with the title and the bar texts.
void start_client();

// The main bar's text: each entry's hot key follows its underscore; the last underscore
// closes the bar.
inline constexpr char main_bar[] =
    "  _Send           _Receive        _Options           _Help           _Quit     _";

// One round of the loop: shows the main screen and the bar, and acts on the choice.
void main_loop_once();

// Runs until the program ends (through confirm_quit or the interrupt keys).
[[noreturn]] void main_loop();
