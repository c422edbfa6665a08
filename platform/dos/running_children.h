// The child programs running on this program's behalf, kept where a signal handler sees
// them: a program that is told to end (SIGTERM, SIGHUP) must not leave its editor or viewer
// running on the terminal it hands back.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace platform {

// Called with the termination signals blocked, so that no handler sees a child half noted:
// right after a child starts, and right before it is reaped (once reaped, its id may be
// given to a process that is not ours).
void note_running_child(pid_t pid);
void forget_running_child(pid_t pid);

// Blocks SIGTERM and SIGHUP while one lives.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld();
  ~TerminationSignalsHeld();
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t old_mask_;
};

// For a termination handler, async-signal-safe: sends every running child SIGHUP, gives
// them a second to end, then SIGKILL, and reaps them all. When this program leads its
// process group, the whole group gets the SIGHUP, so that the commands of a '|' line's
// shell end with it; SIGHUP stays ignored here afterwards, as this program is on its way out.
void end_running_children();

}  // namespace platform
