// The filter's input and output on open files, both in text mode: the reader turns each
// carriage return + line feed into one newline in place in its buffer, keeps a lone
// carriage return and ends the text at the first Ctrl-Z; the writer writes each newline as
// carriage return + line feed. Both move large pieces at a time, and the writer hands a long
// result to the disk as it goes (write_behind.h).
#pragma once

#include <cstddef>

#include "kvfilter/char_sink.h"
#include "kvfilter/char_source.h"
#include "kvfilter/write_behind.h"

namespace kvfilter {

class FileSource : public CharSource {
 public:
  static constexpr std::size_t default_buffer_size = 1024 * 1024;

  // Reads the open descriptor fd (left open); read_size bounds a single read (0: as
  // much as the buffer takes).
  explicit FileSource(int fd, std::size_t buffer_size = default_buffer_size, std::size_t read_size = 0)
      : CharSource(buffer_size), fd_(fd), read_size_(read_size) {}

  // The host's error number of a failed read (0 when none failed).
  int error_number() const { return error_number_; }

 protected:
  long fill(unsigned char* buffer, std::size_t capacity) override;

 private:
  int fd_;
  std::size_t read_size_;
  bool held_cr_ = false;  // a carriage return ended the last read: its line feed may follow
  bool ended_ = false;    // the end of the file or a Ctrl-Z was met
  int error_number_ = 0;
};

class FileSink : public CharSink {
 public:
  static constexpr std::size_t default_buffer_size = 1024 * 1024;

  // Writes to the open descriptor fd (left open), handing what is written to the disk a
  // write_behind_step at a time.
  explicit FileSink(int fd, std::size_t buffer_size = default_buffer_size,
                    off_t write_behind_step = WriteBehind::default_step)
      : CharSink(true, buffer_size), fd_(fd), write_behind_(write_behind_step) {}

  // The host's error number of a failed write or write-back (0 when none failed).
  int error_number() const { return error_number_; }

 protected:
  bool drain(const unsigned char* chars, std::size_t count) override;

 private:
  int fd_;
  WriteBehind write_behind_;
  int error_number_ = 0;
};

}  // namespace kvfilter
