// CD/CHDIR, MD/MKDIR and RD/RMDIR. The interpreter runs inside the calling program, so a
// change of directory lasts for its later commands and its own file names, as DOS's one
// current directory does.
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/command/builtin_command.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_text.h"

namespace platform {

namespace {

// The words after the command's name.
std::vector<std::string> arguments(const BuiltinCall& call) {
  return std::vector<std::string>(call.words.begin() + 1, call.words.end());
}

int fail(const BuiltinCall& call, const char* message) {
  write_text(call.err, message);
  return 1;
}

bool is_drive(const std::string& arg) { return arg.size() == 2 && arg[1] == ':'; }

}  // namespace

int cd_command(const BuiltinCall& call) {
  std::vector<std::string> args = arguments(call);
  std::string shown;
  if (args.empty()) {
    shown = current_directory();
  } else if (is_drive(args[0])) {
    // A drive alone asks for that drive's directory: ours for the current drive, else its root.
    shown = current_directory();
    if (shown.empty() || upper_char(shown[0]) != upper_char(args[0][0])) shown = upper(args[0]) + "\\";
  } else {
    return change_directory(args[0]) ? 0 : fail(call, "Invalid directory\n");
  }
  return write_text(call.out, shown + "\n") ? 0 : write_failed(call);
}

int md_command(const BuiltinCall& call) {
  std::vector<std::string> args = arguments(call);
  if (args.empty()) return fail(call, "Required parameter missing\n");
  std::string host;
  if (!resolve_path(args[0], host) || ::mkdir(host.c_str(), 0777) != 0)
    return fail(call, "Unable to create directory\n");
  return 0;
}

int rd_command(const BuiltinCall& call) {
  std::vector<std::string> args = arguments(call);
  if (args.empty()) return fail(call, "Required parameter missing\n");
  std::string host;
  if (!resolve_path(args[0], host) || ::rmdir(host.c_str()) != 0)
    return fail(call, "Invalid path, not directory,\nor directory not empty\n");
  return 0;
}

}  // namespace platform
