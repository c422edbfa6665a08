// The one way the host layer waits: for a descriptor, a deadline and the interrupt keys at
// once. The key wait, the delays and the network reads all stand on it.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>

namespace platform {

struct WaitRequest {
  int fd = -1;                                                    // none when negative
  short events = 0;                                               // poll events awaited on fd
  std::optional<std::chrono::steady_clock::time_point> deadline;  // none: wait as long as it takes
  // A further signal that ends the wait once its handler has set the flag (the terminal's
  // resize); none when 0.
  int extra_signal = 0;
  const volatile std::sig_atomic_t* extra_flag = nullptr;
};

enum class WaitEnd {
  ready,      // fd is ready (or has an error or hang-up to report)
  deadline,   // the deadline passed
  signalled,  // an interrupt key (or the extra signal) is pending: the caller acts on it
  failed,     // the host refused the wait; errno says why
};

// Blocks without spinning until one of the ends above. The interrupt signals (and the extra
// one) stay blocked from the check of their flags until the wait lets them in, so a key
// pressed just before the wait still ends it at once. Other signals do not end it.
// With ready, revents (when given) holds what poll reported for fd.
WaitEnd wait_for(const WaitRequest& request, short* revents = nullptr);

}  // namespace platform
