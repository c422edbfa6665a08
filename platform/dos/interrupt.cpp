/*
 * One flag joins the two halves: the signal handler sets it, and poll_interrupt clears it and
 * calls the routine in ordinary context.
 */
#include "platform/dos/interrupt.h"

#include <csignal>

namespace platform {

namespace {

struct InterruptState {
  volatile sig_atomic_t pending = 0;
  InterruptRoutine routine = nullptr;
};

InterruptState interrupt_state;

extern "C" void record_interrupt(int) { interrupt_state.pending = 1; }

}  // namespace

void install_interrupt(InterruptRoutine routine) {
  interrupt_state.routine = routine;
  struct sigaction action {};
  action.sa_handler = record_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call must come back to poll
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGQUIT, &action, nullptr);
}

void poll_interrupt() {
  if (!interrupt_state.pending) return;
  // Cleared before the call, so a key pressed while the routine runs stays pending for the next
  // poll.
  interrupt_state.pending = 0;
  if (interrupt_state.routine != nullptr) interrupt_state.routine();
}

bool interrupt_pending() { return interrupt_state.pending != 0; }

}  // namespace platform
