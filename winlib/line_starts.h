// Where each line of a file begins: 8 bytes a line, kept in chunks so that a growing index is
// never copied (a key costs the same at the millionth line as at the first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class LineStarts {
 public:
  static constexpr std::size_t chunk_lines = 8192;

  std::int64_t count() const { return count_; }
  std::int64_t operator[](std::int64_t line) const {
    return chunks_[static_cast<std::size_t>(line) / chunk_lines]
                  [static_cast<std::size_t>(line) % chunk_lines];
  }
  // False, with the index unchanged, when the memory for another chunk cannot be had.
  bool append(std::int64_t start);
  void clear();

  // Tests cap the number of chunks here, to show how the index ends when memory runs out;
  // 0 means no cap.
  void set_chunk_limit(std::size_t chunks) { chunk_limit_ = chunks; }

 private:
  std::vector<std::unique_ptr<std::int64_t[]>> chunks_;
  std::int64_t count_ = 0;
  std::size_t chunk_limit_ = 0;
};
