// kvupdate: brings the local copy of the package up to date from the file server's share.
#include "kvupdate/updater.h"
#include "platform/command/command.h"
#include "platform/dos/file_size_limit.h"

namespace {

int run_line(const std::string& line) { return platform::run_command_line(line); }

}  // namespace

int main() {
  platform::fail_writes_past_file_size_limit();
  return kvupdate::run_update(run_line);
}
