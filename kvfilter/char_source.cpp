#include "kvfilter/char_source.h"

#include <cstring>

namespace kvfilter {

std::size_t CharSource::widen(std::size_t wanted) {
  if (!buffer_) buffer_.reset(new unsigned char[buffer_size_ + readable_past_end]());
  if (wanted > buffer_size_ / 2) wanted = buffer_size_ / 2;
  // What is left goes to the front, and the rest of the buffer is filled behind it.
  std::size_t have = static_cast<std::size_t>(limit_ - next_);
  if (have > 0 && next_ != buffer_.get()) std::memmove(buffer_.get(), next_, have);
  next_ = buffer_.get();
  limit_ = next_ + have;
  while (have < wanted && !exhausted_) {
    long got = fill(buffer_.get() + have, buffer_size_ - have);
    if (got <= 0) {
      // A failed read ends the input as well; failed() lets the caller tell the two apart.
      if (got < 0) failed_ = true;
      exhausted_ = true;
      break;
    }
    have += static_cast<std::size_t>(got);
    limit_ = next_ + have;
  }
  return have;
}

}  // namespace kvfilter
