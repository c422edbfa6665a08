// A hold on the current directory, to come back to it after the program has walked
// elsewhere. It holds the directory itself, not its name, so the way back never depends on
// a DOS name or an alias that may have changed meanwhile.
#pragma once

namespace platform {

class DirectoryAnchor {
 public:
  DirectoryAnchor() = default;
  ~DirectoryAnchor();
  DirectoryAnchor(const DirectoryAnchor&) = delete;
  DirectoryAnchor& operator=(const DirectoryAnchor&) = delete;

  // Takes hold of the current directory (letting go of any earlier one). False when the
  // current directory cannot be opened.
  bool hold();
  // Makes the held directory current again. False when nothing is held or it cannot be
  // entered any more.
  bool return_to() const;
  void release();

 private:
  int fd_ = -1;
};

}  // namespace platform
