#include "winlib/line_starts.h"

#include <new>

bool LineStarts::append(std::int64_t start) {
  const std::size_t slot = static_cast<std::size_t>(count_) % chunk_lines;
  if (slot == 0 && static_cast<std::size_t>(count_) / chunk_lines == chunks_.size()) {
    if (chunk_limit_ > 0 && chunks_.size() >= chunk_limit_) return false;
    std::unique_ptr<std::int64_t[]> chunk(new (std::nothrow) std::int64_t[chunk_lines]);
    if (!chunk) return false;
    try {
      // If the vector can't grow, chunk still owns the memory and frees it on return.
      chunks_.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) { return false; }
  }
  chunks_[static_cast<std::size_t>(count_) / chunk_lines][slot] = start;
  ++count_;
  return true;
}

void LineStarts::clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  count_ = 0;
}
