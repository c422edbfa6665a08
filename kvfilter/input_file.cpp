#include "kvfilter/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"

namespace kvfilter {

int open_input(const char* dos_path) {
  std::string host;
  if (!platform::resolve_path(dos_path, host)) return -1;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    platform::set_dos_error_from_errno(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    platform::set_dos_error(platform::dos_access_denied);
    return -1;
  }
  return fd;
}

bool locate_input(const char* dos_path, InputFile& input) {
  std::string host;
  if (!platform::resolve_path(dos_path, host)) return false;
  char* target = ::realpath(host.c_str(), nullptr);
  if (!target) {
    platform::set_dos_error_from_errno(errno);
    return false;
  }
  std::string target_path = target;
  std::free(target);

  struct stat st;
  if (::stat(target_path.c_str(), &st) != 0) {
    platform::set_dos_error_from_errno(errno);
    return false;
  }
  // The same rule as the directory search's read-only attribute, which DEL obeys: no
  // write bit at all counts even for a user whom the host would let write.
  input.read_only =
      S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || ::access(target_path.c_str(), W_OK) != 0);
  input.host_target = target_path;
  return true;
}

}  // namespace kvfilter
