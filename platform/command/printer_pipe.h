// PRN: a pipe to the printer command, which prints what it reads on its standard input.
#pragma once

#include <sys/types.h>

#include "platform/dos/file_descriptor.h"

namespace platform {

// Starts the printer command (KVHOST_PRINTER, a command line run by /bin/sh, else lpr or lp
// found on PATH) reading from a new pipe, whose write end it hands over. The printer's
// process id, or -1 with the reason written on err.
pid_t start_printer(FileDescriptor& write_end, int err);

}  // namespace platform
