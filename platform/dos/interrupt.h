// The interrupt keys: Ctrl-C (SIGINT) and Ctrl-\ (SIGQUIT, standing in for Ctrl-Break).
// The signal handler only records the signal; the program's routine runs synchronously at
// the next blocking point, so it may draw and exit safely.
#pragma once

namespace platform {

using InterruptRoutine = void (*)();

// Installs the routine for both keys (replacing any earlier one).
void install_interrupt(InterruptRoutine routine);

// Runs the installed routine when an interrupt key was pressed since the last call.
// Every blocking point calls it before and after waiting.
void poll_interrupt();

// True when an interrupt key is waiting to be acted on (lets a wait end at once).
bool interrupt_pending();

}  // namespace platform
