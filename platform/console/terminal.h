// The terminal that mirrors display memory page 0 (ncursesw), brought up to date only when
// the program waits, and handed back while a child program runs.
#pragma once

namespace platform {

// Takes the terminal: curses mode, colours, the keyboard in raw form. Until this is called
// (unit tests, the console programs) display memory is never mirrored anywhere.
void terminal_start();

// True between terminal_start() and terminal_stop().
bool terminal_active();

// Brings the terminal up to date with display memory and the cursor. Every blocking point
// (key wait, delay, tone, network wait, child program) calls it; a no-op when not active.
void terminal_flush();

// Hands the terminal back to the shell (endwin) before a child program runs, leaving the
// last page on it with the cursor where the program had it, as a DOS child finds the
// screen; takes it again afterwards with a full redraw from display memory. No-ops when
// not active.
void terminal_release();
void terminal_reclaim();

// Keeps the screen child programs leave, for what the program shows under their output:
// while one lives, the terminal stays handed back when a child program ends; what the
// program writes to display memory is drawn onto that screen at its next wait (only the
// cells it changed) and keys are read there. The terminal is taken again, with a full
// redraw from display memory, when the last one ends. Does nothing when not active.
class KeepChildScreen {
 public:
  KeepChildScreen();
  ~KeepChildScreen();
  KeepChildScreen(const KeepChildScreen&) = delete;
  KeepChildScreen& operator=(const KeepChildScreen&) = delete;
};

// Restores the terminal to its normal mode; safe to call more than once, and from the
// exit paths (normal end, exit 255, SIGTERM, SIGHUP, a fatal signal).
void terminal_stop();

// True when standard input and standard output are both a terminal.
bool terminal_present();

// Rings the bell (the speaker's stand-in); a no-op when not active.
void terminal_bell();

// Waits for one key on the terminal and returns its BIOS key word. Resizes are handled
// while waiting; keys typed while the terminal is too small are dropped. Returns early
// (with 0) when an interrupt key is pending. Only called while active.
unsigned short terminal_read_key();

}  // namespace platform
