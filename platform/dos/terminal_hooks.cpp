/*
 * A single table of function pointers stands between callers and the terminal: installing copies
 * it whole, removing resets it to nulls, and a null hook is skipped.
 */
#include "platform/dos/terminal_hooks.h"

namespace platform {

namespace {
TerminalHooks hooks;

void call(void (*hook)()) {
  if (hook != nullptr) hook();
}
}  // namespace

void install_terminal_hooks(const TerminalHooks& installed) { hooks = installed; }
void remove_terminal_hooks() { hooks = TerminalHooks{}; }

namespace terminal_hook {
void flush() { call(hooks.flush); }
void release() { call(hooks.release); }
void reclaim() { call(hooks.reclaim); }
void bell() { call(hooks.bell); }
}  // namespace terminal_hook

}  // namespace platform
