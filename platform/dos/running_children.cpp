/*
 * A fixed table of process ids links ordinary code, which notes and forgets children, with a
 * termination handler, which empties it. Zero marks a free place, so noting a child allocates
 * nothing. Ending goes in stages: SIGHUP, a bounded wait, then SIGKILL with a blocking reap.
 */
#include "platform/dos/running_children.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// A child program, and the printer it writes to, and a shell started from either: a few.
constexpr int max_children = 8;

struct RunningChildren {
  volatile sig_atomic_t pid[max_children] = {};  // 0: a free place
};

RunningChildren running;

// True once the child has ended and been reaped (or was never ours).
bool reaped(pid_t pid) {
  int status = 0;
  pid_t got;
  do { got = ::waitpid(pid, &status, WNOHANG); } while (got < 0 && errno == EINTR);
  // Zero means still running; the child's id and an error such as ECHILD both count as gone.
  return got != 0;
}

bool all_reaped() {
  bool all = true;
  for (auto& place : running.pid) {
    if (place == 0) continue;
    if (reaped(place)) place = 0;
    else all = false;
  }
  return all;
}

}  // namespace

void note_running_child(pid_t pid) {
  for (auto& place : running.pid)
    if (place == 0) {
      place = pid;
      return;
    }
}

void forget_running_child(pid_t pid) {
  for (auto& place : running.pid)
    if (place == pid) place = 0;
}

TerminationSignalsHeld::TerminationSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  // The earlier mask is kept, so the end of a nested hold leaves the signals blocked.
  sigprocmask(SIG_BLOCK, &held, &old_mask_);
}

TerminationSignalsHeld::~TerminationSignalsHeld() { sigprocmask(SIG_SETMASK, &old_mask_, nullptr); }

void end_running_children() {
  bool any = false;
  for (auto& place : running.pid) any = any || place != 0;
  if (!any) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignored first, because the killpg below also reaches this process.
  sigaction(SIGHUP, &ignore, nullptr);
  for (auto& place : running.pid)
    if (place != 0) ::kill(place, SIGHUP);
  if (::getpgrp() == ::getpid()) ::killpg(::getpgrp(), SIGHUP);
  const struct timespec pause = {0, 10'000'000};
  // 100 pauses of 10 ms make about one second; the loop stops early once no child is left.
  for (int tries = 0; tries < 100 && !all_reaped(); ++tries) ::nanosleep(&pause, nullptr);
  for (auto& place : running.pid) {
    if (place == 0) continue;
    ::kill(place, SIGKILL);
    int status = 0;
    while (::waitpid(place, &status, 0) < 0 && errno == EINTR) {}
    place = 0;
  }
}

}  // namespace platform
