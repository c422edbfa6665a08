#include "kvfilter/write_behind.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace kvfilter {

namespace {

// Lets the pages of [from, to) that are on the disk go from the cache (advice only: a page
// still being written stays). Only whole pages go, so the range starts at the page that holds
// from: its start lies in a stretch let go of before, which is on the disk as well.
void let_go(int fd, off_t from, off_t to) {
  static const off_t page = ::sysconf(_SC_PAGESIZE);
  from = from / page * page;
  if (to > from) ::posix_fadvise(fd, from, to - from, POSIX_FADV_DONTNEED);
}

}  // namespace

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

  // What was handed on a few steps ago is on the disk when the disk keeps up: it goes, without
  // waiting for the disk. Each stretch is tried at a few steps, for pages still being written.
  const off_t likely_on_disk = handed_on_ - steps_likely_written * step_;
  const off_t tried_before = likely_on_disk - steps_likely_written * step_;
  if (likely_on_disk > released_)
    let_go(fd, base_ + (tried_before > released_ ? tried_before : released_), base_ + likely_on_disk);

  // Far behind, the disk is waited for, so that a slow disk never leaves the whole result in
  // the cache; it is seldom still writing there, and then the filter goes at its pace.
  const off_t settled = handed_on_ - steps_before_waiting * step_;
  if (settled <= released_) return 0;
  constexpr unsigned wait_for_it = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  if (::sync_file_range(fd, base_ + released_, settled - released_, wait_for_it) != 0) return give_up(errno);
  let_go(fd, base_ + released_, base_ + settled);
  released_ = settled;
  return 0;
}

}  // namespace kvfilter
