// Writing a long result without letting it pile up in the page cache. What has been written
// is handed to the disk a step at a time while the filter goes on, and what has reached the
// disk a few steps later leaves the cache. So the rename that puts the result in the
// message's place never finds gigabytes still to be written (the file system writes a file
// out before it lets it replace another), and a long result reuses a few steps' worth of
// cache instead of taking fresh memory for every page of it. The filter never waits for the
// disk but far behind (a disk much slower than the filter). A result shorter than one step
// is left to the host, and nothing of one shorter than steps_likely_written + 1 steps leaves
// the cache.
//
// Error contract: a write-back the disk reports as failed is returned as its error number,
// so that the result is not used; a descriptor that cannot be written back this way (a pipe,
// or a file system without it) is written as usual and left to the host.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kvfilter {

class WriteBehind {
 public:
  static constexpr off_t default_step = 8 * 1024 * 1024;
  // Steps after which a step is most likely on the disk, and after which it is waited for.
  static constexpr off_t steps_likely_written = 4;
  static constexpr off_t steps_before_waiting = 64;

  explicit WriteBehind(off_t step = default_step) : step_(step) {}

  // count more bytes have just been written to fd, which is written from where it stood at
  // the first call on. Returns 0, or the error number of a failed write-back.
  int wrote(int fd, std::size_t count);

 private:
  int give_up(int error_number);

  off_t step_;
  bool off_ = false;      // the descriptor cannot be written back this way
  bool started_ = false;  // base_ is known
  off_t base_ = 0;        // where the descriptor stood at the first write
  off_t written_ = 0;     // bytes written since, and of them:
  off_t handed_on_ = 0;   //   those handed to the disk
  off_t released_ = 0;    //   those on the disk and let go of from the cache
};

}  // namespace kvfilter
