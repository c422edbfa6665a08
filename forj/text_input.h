// A makefile as the reader sees it: characters one at a time, with one character of look
// ahead. The host layer's text mode has already turned CR LF into a line end and stops at
// Ctrl-Z.
#pragma once

#include <cstdio>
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

 protected:
  virtual int next() = 0;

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

 private:
  std::string text_;
  std::size_t at_ = 0;
};

}  // namespace forj
