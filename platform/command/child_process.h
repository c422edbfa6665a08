// Starting and waiting for host programs on behalf of the command interpreter and the
// direct program start: the terminal goes to the child, and so do the interrupt keys.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace platform {

// While one of these lives, the terminal is handed back and the interrupt keys are
// ignored by this process (a child started meanwhile gets them). Nested guards act once.
class ChildGuard {
 public:
  ChildGuard();
  ~ChildGuard();
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
};

// Descriptors the child gets as its standard input and output; -1 keeps the caller's.
struct ChildIo {
  int in = -1;
  int out = -1;
};

// Starts the host program at path with the given argument vector (argv[0] included).
// envp null: this process's environment. The child gets the signals INT, QUIT, PIPE, TERM,
// HUP, TSTP, TTOU and TTIN at their defaults and no signal blocked. A file without the magic
// of a program is run by /bin/sh, as the host's own program start does. Returns the child's
// id, or -1 with start_errno set when it could not be started (ENOENT, EACCES, ...): the
// start reports that itself, before the child runs anything.
pid_t spawn_child(const std::string& path, const std::vector<std::string>& argv, const ChildIo& io,
                  char* const* envp, int& start_errno);

// Waits for the child; its exit status, 128 + the signal number when a signal ended it.
int wait_child(pid_t pid);

}  // namespace platform
