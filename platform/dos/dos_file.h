// DOS file streams: text mode and binary mode, buffered.
//
// Text mode reads a CR LF pair as one LF (a lone CR stays a CR) and ends the file at the
// first Ctrl-Z; it writes every LF as CR LF. Seek and tell always count raw bytes of the
// file, so record offsets found in a text file can be used to seek back to them.
// Binary mode passes bytes as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class FileMode {
  read,        // must exist
  write,       // created or truncated
  append,      // created if missing; every write goes to the end
  read_write,  // must exist; not truncated
};

enum class FileKind { text, binary };

enum class SeekFrom { start, current, end };

constexpr int dos_eof = -1;

class DosFile {
 public:
  DosFile() = default;
  ~DosFile();  // closes (and flushes) an open file
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;

  // Opens the file named by a DOS path (see dos_path.h). False, with the DOS error
  // number set, when it cannot be opened; a directory is never opened.
  bool open(std::string_view dos_path, FileMode mode, FileKind kind);

  // Opens a host path as it is, without DOS path translation (for names the host
  // layer has already resolved).
  bool open_host(const std::string& host_path, FileMode mode, FileKind kind);

  // Takes over an open host descriptor (for example 0 for standard input). With
  // owns false the descriptor is left open on close.
  bool attach(int fd, FileMode mode, FileKind kind, bool owns);

  bool is_open() const { return fd_ >= 0; }

  // Flushes and closes. False when a buffered write could not be written.
  bool close();

  // One character as an unsigned value 0-255, or dos_eof at the end of the file
  // (or on a read error, see error()).
  int get_char();

  // Puts back one character read by get_char (at most one at a time), like ungetc.
  int unget_char(int c);

  // Writes one character; returns it, or dos_eof on a write error.
  int put_char(int c);

  // Reads a line the way the C library's fgets does: at most size - 1 characters,
  // up to and including the line feed, then a terminating zero. Returns nullptr
  // (and leaves the buffer's first byte zero) when nothing could be read.
  char* get_line(char* buffer, int size);
  // The same, giving the count of characters read (0 when nothing could be read); a line
  // may hold zero bytes.
  std::size_t read_line(char* buffer, std::size_t size);

  // Reads a whole line into a string, without its line feed; false at the end.
  bool get_line(std::string& line);

  // Block reads and writes, counted in characters after text translation.
  std::size_t read(void* buffer, std::size_t count);
  std::size_t write(const void* buffer, std::size_t count);
  bool put_text(std::string_view text);

  // Raw byte offsets of the file.
  bool seek(std::int64_t offset, SeekFrom from = SeekFrom::start);
  std::int64_t tell() const;

  bool flush();
  bool at_end() const { return eof_; }
  bool error() const { return error_; }
  void clear_error() {
    error_ = false;
    eof_ = false;
  }

 private:
  enum class LastOp { none, reading, writing };
  bool fill();
  std::size_t take_plain_run(char* out, std::size_t room, bool stop_at_line_feed);
  bool write_raw(const char* data, std::size_t count);
  bool to_reading();
  bool to_writing();
  void reset();

  int fd_ = -1;
  bool owns_ = true;
  FileMode mode_ = FileMode::read;
  FileKind kind_ = FileKind::text;
  LastOp last_ = LastOp::none;
  bool eof_ = false;     // end reached by a read
  bool ctrl_z_ = false;  // a Ctrl-Z ended the text
  bool error_ = false;
  int pushed_ = -1;           // character given back by unget_char
  int last_raw_ = 0;          // raw bytes behind the last character read (2 for CR LF)
  std::int64_t buf_pos_ = 0;  // raw file offset of buf_[0]
  std::size_t rd_ = 0;        // next unread byte in buf_
  std::size_t len_ = 0;       // bytes held in buf_ (reading) or queued (writing)
  char* buf_ = nullptr;
};

}  // namespace platform
