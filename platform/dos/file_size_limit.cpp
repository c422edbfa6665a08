/*
 * Sets the process-wide disposition of SIGXFSZ to ignored; no state is kept.
 */
#include "platform/dos/file_size_limit.h"

#include <csignal>

namespace platform {

void fail_writes_past_file_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace platform
