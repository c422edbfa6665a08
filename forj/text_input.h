// A makefile as the reader sees it: a physical line at a time, with one character of look
// ahead. The host layer's text mode has already turned CR LF into a line end and stops at
// Ctrl-Z.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace forj {

class TextInput {
 public:
  virtual ~TextInput() = default;
  // The next character, or EOF.
  int get() {
    if (peeked_ != none) {
      int c = peeked_;
      peeked_ = none;
      return c;
    }
    return next();
  }
  // The character get() will return next, without taking it.
  int peek() {
    if (peeked_ == none) peeked_ = next();
    return peeked_;
  }
  // Takes characters through the first line end, at most room - 1 of them, and ends them
  // with a zero; the count taken (0 at the end of the text). room is at least 1.
  std::size_t get_line(char* at, std::size_t room) {
    at[0] = '\0';
    if (room < 2) return 0;
    if (peeked_ == none) return next_line(at, room);
    int c = get();
    if (c == EOF) return 0;
    at[0] = static_cast<char>(c);
    if (c == '\n') {
      at[1] = '\0';
      return 1;
    }
    return 1 + next_line(at + 1, room - 1);
  }

 protected:
  virtual int next() = 0;
  // get_line's work once no character is held back (room is at least 2).
  virtual std::size_t next_line(char* at, std::size_t room) = 0;

 private:
  static constexpr int none = EOF - 1;
  int peeked_ = none;
};

// A text held in memory.
class StringInput : public TextInput {
 public:
  explicit StringInput(std::string text) : text_(std::move(text)) {}

 protected:
  int next() override { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : EOF; }
  std::size_t next_line(char* at, std::size_t room) override {
    std::size_t count = std::min(room - 1, text_.size() - at_);
    if (const void* end = std::memchr(text_.data() + at_, '\n', count))
      count = static_cast<std::size_t>(static_cast<const char*>(end) - (text_.data() + at_)) + 1;
    std::memcpy(at, text_.data() + at_, count);
    at[count] = '\0';
    at_ += count;
    return count;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

}  // namespace forj
