#include "kvfilter/work_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"

namespace kvfilter {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while the name still leads to the file open on fd (it may have been removed or
// replaced since it was opened).
bool still_named(int fd, const std::string& host) {
  struct stat open_file, named;
  return ::fstat(fd, &open_file) == 0 && ::lstat(host.c_str(), &named) == 0 && same_file(open_file, named);
}

WorkFile::Outcome fail_with_errno() {
  platform::set_dos_error_from_errno(errno);
  return WorkFile::Outcome::failed;
}

}  // namespace

WorkFile::~WorkFile() { release(); }

WorkFile::Outcome WorkFile::create(const char* dos_name) {
  release();
  std::string host;
  if (!platform::resolve_path(dos_name, host)) return Outcome::failed;

  // Each round either makes the file or clears away one left-over entry of that name;
  // a few rounds cover other runs that start at the same moment.
  for (int round = 0; round < 16; ++round) {
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (!locked && errno != EWOULDBLOCK) {
        // A file system without locks: the file just made goes again.
        int why = errno;
        if (still_named(fd, host)) ::unlink(host.c_str());
        ::close(fd);
        errno = why;
        return fail_with_errno();
      }
      // Another run may have taken the new file for a left-over one before the lock
      // was on it and removed it; then it is made again.
      if (locked && still_named(fd, host)) {
        fd_ = fd;
        host_ = host;
        return Outcome::created;
      }
      ::close(fd);
      continue;
    }
    if (errno != EEXIST) return fail_with_errno();

    struct stat there;
    if (::lstat(host.c_str(), &there) != 0) {
      if (errno == ENOENT) continue;  // removed meanwhile
      return fail_with_errno();
    }
    if (S_ISDIR(there.st_mode)) {
      platform::set_dos_error(platform::dos_access_denied);
      return Outcome::failed;
    }
    if (!S_ISREG(there.st_mode)) {
      // No run makes anything but a plain file: the name is removed, not its target.
      struct stat again;
      if (::lstat(host.c_str(), &again) == 0 && same_file(again, there) && ::unlink(host.c_str()) != 0 &&
          errno != ENOENT)
        return fail_with_errno();
      continue;
    }
    int old = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;  // replaced meanwhile
      return fail_with_errno();                         // not ours to judge (another user's, for instance)
    }
    if (::flock(old, LOCK_EX | LOCK_NB) != 0) {
      int why = errno;
      ::close(old);
      if (why == EWOULDBLOCK) return Outcome::held_by_another_run;
      errno = why;
      return fail_with_errno();
    }
    // Nobody holds it: left by a run that ended early. It goes while the lock is on
    // it, so no other run takes it meanwhile.
    if (still_named(old, host) && ::unlink(host.c_str()) != 0 && errno != ENOENT) {
      int why = errno;
      ::close(old);
      errno = why;
      return fail_with_errno();
    }
    ::close(old);
  }
  return Outcome::held_by_another_run;
}

bool WorkFile::close_for_writing() {
  if (fd_ < 0) return true;
  // The lock belongs to the open file, not to one descriptor: a second descriptor keeps
  // it while the first is closed.
  if (lock_fd_ < 0) lock_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    platform::set_dos_error_from_errno(errno);
    return false;
  }
  return true;
}

void WorkFile::remove() {
  int held = fd_ >= 0 ? fd_ : lock_fd_;
  if (held >= 0 && still_named(held, host_)) ::unlink(host_.c_str());
  release();
}

void WorkFile::release() {
  if (fd_ >= 0) ::close(fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
  fd_ = lock_fd_ = -1;
}

}  // namespace kvfilter
