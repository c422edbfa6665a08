// Buffered input for the filter. The filter looks at the characters in the buffer where
// they lie: window() makes enough of them available in one piece, and only refilling the
// buffer goes through the virtual fill(). Behind the characters available there is always
// room to read readable_past_end more (of no meaning), so a scan may look at whole chunks.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace kvfilter {

class CharSource {
 public:
  static constexpr std::size_t default_buffer_size = 64 * 1024;
  static constexpr std::size_t readable_past_end = 64;

  // buffer_size: how many characters the buffer holds (at least 4 KiB).
  explicit CharSource(std::size_t buffer_size = default_buffer_size)
      : buffer_size_(buffer_size < min_buffer_size ? min_buffer_size : buffer_size) {}
  virtual ~CharSource() = default;
  CharSource(const CharSource&) = delete;
  CharSource& operator=(const CharSource&) = delete;

  // Makes at least wanted characters (up to half the buffer) available at peek(), fewer
  // only when the input ends sooner; returns how many are available.
  std::size_t window(std::size_t wanted) {
    std::size_t have = static_cast<std::size_t>(limit_ - next_);
    return have >= wanted || exhausted_ ? have : widen(wanted);
  }
  const unsigned char* peek() const { return next_; }
  void skip(std::size_t count) { next_ += count; }

  // True once nothing more will come than what is available now.
  bool exhausted() const { return exhausted_; }

  // True when the input could not be read to its end (not the same as its end).
  bool failed() const { return failed_; }

 protected:
  // Puts up to capacity characters into buffer; returns how many (0 at the end), or -1 on
  // a read error.
  virtual long fill(unsigned char* buffer, std::size_t capacity) = 0;

 private:
  static constexpr std::size_t min_buffer_size = 4096;
  std::size_t widen(std::size_t wanted);

  std::size_t buffer_size_;
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* next_ = nullptr;
  const unsigned char* limit_ = nullptr;
  bool exhausted_ = false;
  bool failed_ = false;
};

// Input from a piece of memory (tests, the fuzzer).
class MemorySource : public CharSource {
 public:
  MemorySource(const void* data, std::size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}

 protected:
  long fill(unsigned char* buffer, std::size_t capacity) override {
    std::size_t n = size_ - at_ < capacity ? size_ - at_ : capacity;
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace kvfilter
