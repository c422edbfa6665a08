#include "winlib/text_lines.h"

namespace {
constexpr int ctrl_z = 0x1A;
}

bool TextLines::reserve() {
  release();
  // The index's first chunk is taken now, so that no memory shows before anything is drawn.
  return pages_.reserve() && starts_.append(0);
}

bool TextLines::open(const char* dos_path) {
  if (!pages_.open(dos_path)) return false;
  end_ = pages_.size();
  all_found_ = false;
  return true;
}

void TextLines::release() {
  pages_.release();
  starts_.clear();
  end_ = 0;
  all_found_ = false;
}

bool TextLines::exists(std::int64_t line) {
  while (line >= starts_.count() && !all_found_ && !lost()) {
    const std::int64_t next = scan_line(starts_[starts_.count() - 1], nullptr);
    // Without memory for the index the lines found so far are the file.
    if (next == no_next_line || !starts_.append(next)) all_found_ = !lost();
  }
  return line >= 0 && line < starts_.count();
}

void TextLines::copy(std::int64_t line, char* text) {
  text[0] = '\0';
  if (exists(line)) scan_line(starts_[line], text);
}

std::int64_t TextLines::scan_line(std::int64_t start, char* text) {
  int length = 0;
  std::int64_t at = start;
  std::int64_t next = no_next_line;
  while (at < end_) {
    const int c = pages_.byte_at(at);
    if (c < 0) break;
    if (c == ctrl_z) {
      end_ = at;
      break;
    }
    if (c == '\n') {
      next = at + 1;
      break;
    }
    if (c == '\r' && at + 1 < end_ && pages_.byte_at(at + 1) == '\n') {
      next = at + 2;
      break;
    }
    // A line longer than the limit goes on as the next line; one of exactly the limit is still
    // one line.
    if (length == longest_line) {
      next = at;
      break;
    }
    if (text) text[length] = static_cast<char>(c);
    ++length;
    ++at;
  }
  if (text) text[length] = '\0';
  return next;
}
