/*
 * Chooses the command that prints and starts it as a child process fed through a pipe.
 * start_printer hands a KVHOST_PRINTER that is not empty to the shell; otherwise it runs the path
 * that printer_command finds. write_end is assigned only after the child has started, so a result
 * of -1 leaves the caller's descriptor as it was.
 */
#include "platform/command/printer_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command/builtin_command.h"
#include "platform/command/child_process.h"
#include "platform/command/command.h"
#include "platform/dos/dos_text.h"

namespace platform {

namespace {

std::string find_on_path(const char* name) {
  for (const std::string& dir : path_directories()) {
    std::string full = dir + "/" + name;
    struct stat st;
    // A directory can pass the X_OK test as well, so the entry must also be a regular file.
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
      return full;
  }
  return std::string();
}

}  // namespace

std::string printer_command() {
  const char* setting = std::getenv("KVHOST_PRINTER");
  if (setting && *setting) return setting;
  std::string found = find_on_path("lpr");
  if (found.empty()) found = find_on_path("lp");
  return found;
}

pid_t start_printer(FileDescriptor& write_end, int err) {
  const char* setting = std::getenv("KVHOST_PRINTER");
  std::string path;
  std::vector<std::string> argv;
  if (setting && *setting) {
    // The setting is a command line of the user's choosing, as a pager setting is.
    path = "/bin/sh";
    argv = {"sh", "-c", setting};
  } else {
    path = printer_command();
    if (path.empty()) {
      write_text(err,
                 "No printer: set KVHOST_PRINTER to a command that prints its standard input "
                 "(neither lpr nor lp was found).\n");
      return -1;
    }
    argv = {path};
  }
  int fds[2];
  // O_CLOEXEC keeps the write end out of the started program: a printer holding a copy of it would
  // never see the end of its input.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    write_text(err, "Cannot reach the printer: " + std::string(std::strerror(errno)) + "\n");
    return -1;
  }
  FileDescriptor read_end(fds[0]), ours(fds[1]);
  int start_errno = 0;
  pid_t pid = spawn_child(path, argv, ChildIo{read_end.get(), -1}, nullptr, start_errno);
  if (pid < 0) {
    write_text(err, "Cannot start the printer command " + path + ": " + std::strerror(start_errno) + "\n");
    return -1;
  }
  write_end = std::move(ours);
  return pid;
}

}  // namespace platform
