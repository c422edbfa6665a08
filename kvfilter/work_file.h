// The filter's work file "filter_.tmp": made fresh for one run and held by it until the
// input has been replaced, so that no run writes through a name someone else put there and
// no two runs in one directory share it.
//
// A run holds its work file by an exclusive lock on it (flock) from the moment it creates
// it. A "filter_.tmp" that nobody holds was left by a run that ended early and is removed
// and made anew; so is a link, pipe or device of that name (only the name goes, never
// what it leads to). One that another run holds is left alone.
#pragma once

#include <string>

namespace kvfilter {

class WorkFile {
 public:
  enum class Outcome { created, held_by_another_run, failed };

  WorkFile() = default;
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  // Creates the work file named by a DOS path for writing, readable by its owner only.
  // failed sets the DOS error number.
  Outcome create(const char* dos_name);

  // The descriptor to write the result to; the lock stays with the run until release().
  int descriptor() const { return fd_; }
  const std::string& host_path() const { return host_; }

  // Closes the descriptor for writing (false, with the DOS error set, when the host
  // reports a failed write there) while the lock is kept.
  bool close_for_writing();

  // Removes the work file (a result that must not be used) while it is still held, then
  // lets go of it.
  void remove();

  // Lets go of the lock: the run is done with the work file.
  void release();

 private:
  std::string host_;
  int fd_ = -1;
  int lock_fd_ = -1;
};

}  // namespace kvfilter
