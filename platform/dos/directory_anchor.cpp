#include "platform/dos/directory_anchor.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/dos/dos_error.h"

namespace platform {

DirectoryAnchor::~DirectoryAnchor() { release(); }

bool DirectoryAnchor::hold() {
  release();
  // O_PATH: a directory the user may enter but not list can still be held.
  fd_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    set_dos_error_from_errno(errno);
    return false;
  }
  return true;
}

bool DirectoryAnchor::return_to() const {
  if (fd_ < 0) {
    set_dos_error(dos_path_not_found);
    return false;
  }
  if (::fchdir(fd_) != 0) {
    set_dos_error_from_errno(errno);
    return false;
  }
  return true;
}

void DirectoryAnchor::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
