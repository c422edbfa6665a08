// Buffered output for the filter: characters are written in place into the sink's buffer and
// handed on in large pieces through the virtual drain(), never one call per character. A
// sink for a text-mode file has each newline written as carriage return + line feed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace kvfilter {

class CharSink {
 public:
  static constexpr std::size_t default_buffer_size = 64 * 1024;
  // Room for at least this many characters can always be had in one piece.
  static constexpr std::size_t room_limit = 16 * 1024;

  explicit CharSink(bool newline_as_crlf = false, std::size_t buffer_size = default_buffer_size)
      : crlf_(newline_as_crlf),
        buffer_size_(buffer_size < 2 * room_limit ? 2 * room_limit : buffer_size),
        buffer_(new unsigned char[buffer_size_]) {}
  virtual ~CharSink() = default;
  CharSink(const CharSink&) = delete;
  CharSink& operator=(const CharSink&) = delete;

  // True when a newline is written as carriage return + line feed.
  bool crlf() const { return crlf_; }

  void put(unsigned char c) {
    if (buffer_size_ - used_ < 2) flush();
    if (c == '\n' && crlf_) buffer_[used_++] = '\r';
    buffer_[used_++] = c;
  }

  // Room for at least count characters (count up to room_limit) to be written in place
  // as they go to the file (a newline already as the sink writes it), then taken in with
  // commit(end of what was written).
  unsigned char* room(std::size_t count) {
    if (count > buffer_size_ - used_) flush();
    return buffer_.get() + used_;
  }
  void commit(const unsigned char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

  // Hands on everything gathered so far.
  void flush() {
    if (used_ > 0) hand_on(buffer_.get(), used_);
    used_ = 0;
  }

  // True once a piece could not be written; later pieces are dropped.
  bool failed() const { return failed_; }

 protected:
  // Writes count characters; false on a write error.
  virtual bool drain(const unsigned char* chars, std::size_t count) = 0;

 private:
  void hand_on(const unsigned char* chars, std::size_t count) {
    if (!failed_ && !drain(chars, count)) failed_ = true;
  }

  bool crlf_;
  std::size_t buffer_size_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// Collects the output in memory (tests, the fuzzer).
class StringSink : public CharSink {
 public:
  explicit StringSink(bool newline_as_crlf = false) : CharSink(newline_as_crlf) {}
  ~StringSink() override = default;
  const std::string& text() {
    flush();
    return text_;
  }

 protected:
  bool drain(const unsigned char* chars, std::size_t count) override {
    text_.append(reinterpret_cast<const char*>(chars), count);
    return true;
  }

 private:
  std::string text_;
};

}  // namespace kvfilter
