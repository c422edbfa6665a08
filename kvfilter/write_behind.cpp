#include "kvfilter/write_behind.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace kvfilter {

int WriteBehind::give_up(int error_number) {
  // Not a file that can be written back in steps: the host writes it when it will.
  if (error_number == ESPIPE || error_number == EINVAL || error_number == ENOSYS ||
      error_number == EOPNOTSUPP) {
    off_ = true;
    return 0;
  }
  return error_number;
}

int WriteBehind::wrote(int fd, std::size_t count) {
  if (off_) return 0;
  if (!started_) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return give_up(errno);
    base_ = at - static_cast<off_t>(count);
    started_ = true;
  }
  written_ += static_cast<off_t>(count);
  if (written_ - handed_on_ < step_) return 0;

  // The step just written goes to the disk while the filter writes the next ones.
  if (::sync_file_range(fd, base_ + handed_on_, written_ - handed_on_, SYNC_FILE_RANGE_WRITE) != 0)
    return give_up(errno);
  handed_on_ = written_;

  // What was handed on steps_in_flight steps ago has had the time to reach the disk (when
  // the disk keeps up, it is there and nothing waits): once it is, it leaves the cache.
  const off_t settled = handed_on_ - steps_in_flight * step_;
  if (settled <= released_) return 0;
  constexpr unsigned wait_for_it = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  if (::sync_file_range(fd, base_ + released_, settled - released_, wait_for_it) != 0) return give_up(errno);
  // Only whole pages leave the cache: the page at the start holds the end of the stretch
  // let go of before, which is on the disk as well, and goes now.
  static const off_t page = ::sysconf(_SC_PAGESIZE);
  const off_t from = (base_ + released_) / page * page;
  ::posix_fadvise(fd, from, base_ + settled - from, POSIX_FADV_DONTNEED);  // advice only
  released_ = settled;
  return 0;
}

}  // namespace kvfilter
