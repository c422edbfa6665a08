// The redirections of a command line opened for what it runs: files, and the devices NUL,
// PRN and CON (any case, an optional colon).
#pragma once

#include <sys/types.h>
#include <vector>

#include "platform/command/command_line.h"
#include "platform/dos/file_descriptor.h"

namespace platform {

struct OpenedIo {
  int in = -1;  // -1: the caller's own
  int out = -1;
  pid_t printer = -1;
  bool out_is_printer = false;
  std::vector<FileDescriptor> to_close;

  // Closes what was opened and waits for the printer; the printer's status.
  int finish();
  ~OpenedIo() { finish(); }
};

// Opens the line's redirections in their order (a later one of the same direction wins).
// False, with the reason written on err, when one cannot be opened.
bool open_redirections(const ParsedLine& p, OpenedIo& io, int err);

}  // namespace platform
