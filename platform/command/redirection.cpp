/*
 * Turns the parsed redirections into descriptors for a command's input and output. Each opened
 * descriptor is owned by to_close, while in and out are plain numbers borrowed from it, valid
 * until finish() runs. After a failure the descriptors opened so far stay in the OpenedIo, whose
 * destructor closes them.
 */
#include "platform/command/redirection.h"

#include <fcntl.h>
#include <cerrno>
#include <string>

#include "platform/command/builtin_command.h"
#include "platform/command/child_process.h"
#include "platform/command/printer_pipe.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_text.h"

namespace platform {

namespace {

enum class Device { none, nul, prn, con };

// Only the whole name matches, less one final colon: "prn:" is the printer, "nul.txt" an ordinary
// file.
Device device_of(const std::string& target) {
  std::string name = upper(target);
  if (!name.empty() && name.back() == ':') name.pop_back();
  if (name == "NUL") return Device::nul;
  if (name == "PRN" || name == "LPT1") return Device::prn;
  if (name == "CON") return Device::con;
  return Device::none;
}

}  // namespace

int OpenedIo::finish() {
  // Closing comes before the wait, because a process reading a pipe sees its end only when the
  // write ends are closed. Resetting printer afterwards lets the destructor call this again
  // without a second wait.
  to_close.clear();
  in = out = -1;
  int status = 0;
  if (printer > 0) status = wait_child(printer);
  printer = -1;
  return status;
}

bool open_redirections(const ParsedLine& p, OpenedIo& io, int err) {
  for (const auto& r : p.redirections) {
    Device dev = device_of(r.target);
    FileDescriptor opened;
    if (dev == Device::con) {
      // the console is what the caller has
    } else if (dev == Device::nul || (dev == Device::prn && r.kind == '<')) {
      opened.reset(::open("/dev/null", (r.kind == '<' ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
    } else if (dev == Device::prn) {
      if (io.printer > 0) continue;
      pid_t pid = start_printer(opened, err);
      if (pid < 0) return false;
      io.printer = pid;
    } else {
      std::string host;
      if (!resolve_path(r.target, host)) {
        write_text(err, std::string(dos_error_text(dos_error())) + " - " + r.target + "\n");
        return false;
      }
      int flags =
          O_CLOEXEC | (r.kind == '<' ? O_RDONLY : O_WRONLY | O_CREAT | (r.kind == 'a' ? O_APPEND : O_TRUNC));
      opened.reset(::open(host.c_str(), flags, 0666));
      if (!opened.is_open()) {
        int code = set_dos_error_from_errno(errno);
        // An open that may create the file gets ENOENT when a directory on the way is missing,
        // hence the path error.
        if (errno == ENOENT && r.kind != '<') code = dos_path_not_found;
        write_text(err, std::string(dos_error_text(code)) + " - " + r.target + "\n");
        return false;
      }
    }
    // The number is taken before the move empties opened. For CON it is -1, so "> a.txt > con"
    // returns output to the caller's own, though a.txt has still been created or truncated.
    int fd = opened.get();
    if (opened.is_open()) io.to_close.push_back(std::move(opened));
    if (r.kind == '<') {
      io.in = fd;
    } else {
      io.out = fd;
      io.out_is_printer = dev == Device::prn;
    }
  }
  return true;
}

}  // namespace platform
