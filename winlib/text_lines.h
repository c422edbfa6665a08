// The lines of a text file as the browser shows them, found only as far as they are asked
// for. The file is read in DOS text mode (a CR LF pair ends a line as a LF does, a lone CR is a
// character, the first Ctrl-Z ends the text); a line longer than 255 characters is cut into
// parts of 255, each a line of its own; whatever follows the last line feed, even nothing, is
// the last line. Lines are numbered from 0.
#pragma once

#include <cstdint>

#include "winlib/file_pages.h"
#include "winlib/line_starts.h"

class TextLines {
 public:
  static constexpr int longest_line = 255;

  // The memory of the pages and the index. False when it cannot be had.
  bool reserve();
  // Opens the file (a DOS path). False when it cannot be opened.
  bool open(const char* dos_path);
  // Closes the file and gives every page and the index back.
  void release();

  // Whether the line exists; finds the lines up to it first.
  bool exists(std::int64_t line);
  // Whether the line is the file's last; finds the lines up to the one after it first.
  bool is_last(std::int64_t line) { return !exists(line + 1); }

  // Copies the line's characters into `text` (room for longest_line + 1) and terminates them.
  void copy(std::int64_t line, char* text);

  // The file no longer holds what it held at open: the caller should stop showing it.
  bool lost() const { return pages_.lost(); }
  // For a file that may have been changed meanwhile (a shell ran): forget the cached pages
  // and check the file's size again.
  void reread() { pages_.reread(); }

  LineStarts& starts() { return starts_; }

 private:
  static constexpr std::int64_t no_next_line = -1;
  // Reads the line that begins at `start` (copying its characters when `text` is given) and
  // returns where the next one begins, or no_next_line when this one is the last.
  std::int64_t scan_line(std::int64_t start, char* text);

  FilePages pages_;
  LineStarts starts_;
  std::int64_t end_ = 0;  // the text's end: the size, or the first Ctrl-Z once found
  bool all_found_ = false;
};
