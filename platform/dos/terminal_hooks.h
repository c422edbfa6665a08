// The few things the DOS and network layers need from the terminal: bring it up to date
// before a wait, hand it back around a child program, ring the bell. The console library
// fills the table in when it takes the terminal and empties it when it lets it go; until
// then every call does nothing, so the console programs never load the curses libraries.
#pragma once

namespace platform {

struct TerminalHooks {
  void (*flush)() = nullptr;
  void (*release)() = nullptr;
  void (*reclaim)() = nullptr;
  void (*bell)() = nullptr;
};

void install_terminal_hooks(const TerminalHooks& hooks);
void remove_terminal_hooks();

namespace terminal_hook {
void flush();
void release();
void reclaim();
void bell();
}  // namespace terminal_hook

}  // namespace platform
