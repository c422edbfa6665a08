/*
 * Waits for a descriptor, a signal or a deadline. Each round blocks the signals, checks the flags
 * and the time left, then sleeps in ppoll under the caller's own mask. An interrupted or timed-out
 * sleep starts another round, whose checks name the reason.
 */
#include "platform/dos/wait.h"

#include <poll.h>
#include <cerrno>

#include "platform/dos/interrupt.h"

namespace platform {

namespace {
bool signalled(const WaitRequest& request) {
  return interrupt_pending() || (request.extra_flag != nullptr && *request.extra_flag != 0);
}
}  // namespace

WaitEnd wait_for(const WaitRequest& request, short* revents) {
  using steady = std::chrono::steady_clock;
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGQUIT);
  if (request.extra_signal != 0) sigaddset(&blocked, request.extra_signal);
  for (;;) {
    // Blocked before the check: a signal landing between the check and the sleep stays pending
    // until ppoll swaps the mask, and so ends the sleep instead of being missed.
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    if (signalled(request)) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      return WaitEnd::signalled;
    }
    timespec left{};
    if (request.deadline) {
      auto rest = *request.deadline - steady::now();
      if (rest <= steady::duration::zero()) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return WaitEnd::deadline;
      }
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count();
      // A rest of 1.5 s becomes 1 s and 500000000 ns.
      left = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    }
    pollfd watched{request.fd, request.events, 0};
    int ready = ppoll(request.fd >= 0 ? &watched : nullptr, request.fd >= 0 ? 1 : 0,
                      request.deadline ? &left : nullptr, &previous);
    // Saved at once, since the next call may change errno.
    int wait_error = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ready > 0) {
      if (revents) *revents = watched.revents;
      return WaitEnd::ready;
    }
    if (ready < 0 && wait_error != EINTR) {
      errno = wait_error;
      return WaitEnd::failed;
    }
    // A signal or the end of the time: the checks above say which.
  }
}

}  // namespace platform
