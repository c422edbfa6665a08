/*
 * Keeps one block per open descriptor that holds either read-ahead or queued output, with last_
 * telling which, and translates line ends and Ctrl-Z on the way when the kind is text. to_reading
 * and to_writing switch between the two uses, and seek empties the block so that either may
 * follow. Reads refill it through fill; writes collect in it through write_raw until flush sends
 * them on. The raw position is worked out from buf_pos_ and the block's counters, so code that
 * moves bytes must keep these in agreement.
 */
#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_descriptor.h"

namespace platform {

namespace {
constexpr std::size_t buffer_size = 64 * 1024;
constexpr char ctrl_z = 0x1A;

// ENOENT for a file whose directory is missing is "path not found" on DOS.
void set_open_error(const std::string& host_path, int err) {
  if (err == ENOENT) {
    std::string dir = host_path;
    auto slash = dir.find_last_of('/');
    // The directory part is "/a" for "/a/b", "/" for "/b" and "." for a bare "b".
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      set_dos_error(dos_path_not_found);
      return;
    }
  }
  set_dos_error_from_errno(err);
}
}  // namespace

DosFile::~DosFile() { close(); }

DosFile::DosFile(DosFile&& other) noexcept { *this = std::move(other); }

// Closes the present file first and drops the result, so call close beforehand where a lost write
// matters.
DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    owns_ = other.owns_;
    mode_ = other.mode_;
    kind_ = other.kind_;
    last_ = other.last_;
    eof_ = other.eof_;
    ctrl_z_ = other.ctrl_z_;
    error_ = other.error_;
    pushed_ = other.pushed_;
    last_raw_ = other.last_raw_;
    buf_pos_ = other.buf_pos_;
    rd_ = other.rd_;
    len_ = other.len_;
    buf_ = other.buf_;
    // The source gives up block and descriptor, or its destructor would release them a second
    // time.
    other.buf_ = nullptr;
    other.fd_ = -1;
    other.reset();
  }
  return *this;
}

// Leaves fd_, owns_ and buf_ alone but forgets queued output, which is why close flushes before
// calling it.
void DosFile::reset() {
  last_ = LastOp::none;
  eof_ = ctrl_z_ = error_ = false;
  pushed_ = -1;
  last_raw_ = 0;
  buf_pos_ = 0;
  rd_ = len_ = 0;
}

bool DosFile::open(std::string_view dos_path, FileMode mode, FileKind kind) {
  std::string host;
  if (!resolve_path(dos_path, host)) return false;
  return open_host(host, mode, kind);
}

bool DosFile::open_host(const std::string& host_path, FileMode mode, FileKind kind) {
  close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::read:
      flags |= O_RDONLY;
      break;
    case FileMode::write:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case FileMode::append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
    case FileMode::read_write:
      flags |= O_RDWR;
      break;
  }
  // Text appends read the last byte (a closing Ctrl-Z); a file that may only be
  // written is still appended to.
  FileDescriptor file;
  if (mode == FileMode::append && kind == FileKind::text)
    file.reset(::open(host_path.c_str(), (flags & ~O_WRONLY) | O_RDWR, 0666));
  if (!file.is_open()) file.reset(::open(host_path.c_str(), flags, 0666));
  if (!file.is_open()) {
    set_open_error(host_path, errno);
    return false;
  }
  struct stat st = {};
  if (::fstat(file.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    set_dos_error(dos_access_denied);
    return false;
  }
  // Text appended behind a closing Ctrl-Z would be lost to every reader: drop it first.
  if (mode == FileMode::append && kind == FileKind::text && S_ISREG(st.st_mode) && st.st_size > 0) {
    char last = 0;
    // A 4-byte file ending in Ctrl-Z is read at offset 3 and cut to 3 bytes.
    if (::pread(file.get(), &last, 1, st.st_size - 1) == 1 && last == ctrl_z &&
        ::ftruncate(file.get(), st.st_size - 1) != 0) {
      set_dos_error_from_errno(errno);
      return false;
    }
  }
  return attach(file.release(), mode, kind, true);
}

bool DosFile::attach(int fd, FileMode mode, FileKind kind, bool owns) {
  close();
  if (fd < 0) {
    set_dos_error(dos_invalid_handle);
    return false;
  }
  if (!buf_) buf_ = new (std::nothrow) char[buffer_size];
  if (!buf_) {
    // An owned descriptor has already been handed over, so it is closed on failure too; a borrowed
    // one stays with the caller.
    if (owns) ::close(fd);
    set_dos_error(dos_not_enough_memory);
    return false;
  }
  reset();
  fd_ = fd;
  owns_ = owns;
  mode_ = mode;
  kind_ = kind;
  // Appending counts from the end, other modes from where the descriptor stands. A pipe has no
  // offset, so counting starts at 0 there.
  off_t at = ::lseek(fd, 0, mode == FileMode::append ? SEEK_END : SEEK_CUR);
  buf_pos_ = at < 0 ? 0 : at;
  return true;
}

bool DosFile::close() {
  if (fd_ < 0) {
    delete[] buf_;
    buf_ = nullptr;
    return true;
  }
  // A flush that failed earlier emptied the queue, so this one may succeed; error_ still reports
  // the loss unless clear_error wiped it.
  bool ok = flush() && !error_;
  if (owns_ && ::close(fd_) != 0) {
    set_dos_error_from_errno(errno);
    ok = false;
  }
  fd_ = -1;
  delete[] buf_;
  buf_ = nullptr;
  reset();
  return ok;
}

bool DosFile::to_reading() {
  if (fd_ < 0 || mode_ == FileMode::write || mode_ == FileMode::append) {
    error_ = true;
    set_dos_error(dos_access_denied);
    return false;
  }
  // Queued output must leave the block before fill can use it for read-ahead.
  if (last_ == LastOp::writing && !flush()) return false;
  last_ = LastOp::reading;
  return true;
}

bool DosFile::to_writing() {
  if (fd_ < 0 || mode_ == FileMode::read) {
    error_ = true;
    set_dos_error(dos_access_denied);
    return false;
  }
  if (last_ == LastOp::reading) {
    // Writing goes on where the reader stands, not where the read-ahead stopped.
    std::int64_t at = tell();
    if (::lseek(fd_, at, SEEK_SET) < 0) {
      error_ = true;
      set_dos_error_from_errno(errno);
      return false;
    }
    // If 500 bytes were read ahead from offset 0 and 10 taken, the host offset goes back from 500
    // to 10, and an empty queue starts there.
    buf_pos_ = at;
    rd_ = len_ = 0;
    pushed_ = -1;
    eof_ = ctrl_z_ = false;
  }
  last_ = LastOp::writing;
  return true;
}

// Keeps the unread bytes and reads more behind them. False when nothing new came.
bool DosFile::fill() {
  // Callers come with at most one unread byte, a CR waiting for its successor, so the shift always
  // leaves room to read. With 200 of 201 bytes taken, buf_pos_ grows by 200 and the CR moves to
  // index 0.
  if (rd_ > 0) {
    std::memmove(buf_, buf_ + rd_, len_ - rd_);
    buf_pos_ += rd_;
    len_ -= rd_;
    rd_ = 0;
  }
  for (;;) {
    ssize_t n = ::read(fd_, buf_ + len_, buffer_size - len_);
    if (n > 0) {
      len_ += n;
      return true;
    }
    // The end of the file and a failed read both give false; error_ tells them apart.
    if (n == 0) return false;
    if (errno == EINTR) continue;
    error_ = true;
    set_dos_error_from_errno(errno);
    return false;
  }
}

int DosFile::get_char() {
  if (pushed_ >= 0) {
    int c = pushed_;
    // last_raw_ stays as it was, so the character can be put back again and tell still subtracts
    // the right length.
    pushed_ = -1;
    return c;
  }
  if (last_ != LastOp::reading && !to_reading()) return dos_eof;
  if (ctrl_z_) return dos_eof;
  if (rd_ >= len_ && !fill()) {
    eof_ = true;
    return dos_eof;
  }
  unsigned char c = buf_[rd_];
  if (kind_ == FileKind::text) {
    if (c == ctrl_z) {
      // rd_ stays on the Ctrl-Z, so tell gives its offset. Reads keep ending here until a seek or
      // a switch to writing; clear_error does not lift it.
      ctrl_z_ = eof_ = true;
      return dos_eof;
    }
    if (c == '\r') {
      // The LF may lie beyond the block, so more is read before deciding. fill can move the CR to
      // the front, hence the fresh look at rd_; with nothing behind it, the CR is returned itself.
      if (rd_ + 1 >= len_) fill();
      if (rd_ + 1 < len_ && buf_[rd_ + 1] == '\n') {
        rd_ += 2;
        last_raw_ = 2;
        return '\n';
      }
    }
  }
  ++rd_;
  last_raw_ = 1;
  return c;
}

int DosFile::unget_char(int c) {
  if (c == dos_eof || pushed_ >= 0) return dos_eof;
  pushed_ = c & 0xFF;
  eof_ = false;
  return pushed_;
}

// Runs inside the buffer that need no translation (in text mode no CR and no Ctrl-Z; no line
// feed either when a line is read) are copied in one step rather than character by character.
std::size_t DosFile::take_plain_run(char* out, std::size_t room, bool stop_at_line_feed) {
  // Zero does not mean the end of the file: it sends the caller to get_char, which handles the
  // put-back character, refills, CR and Ctrl-Z.
  if (pushed_ >= 0 || last_ != LastOp::reading || ctrl_z_ || rd_ >= len_) return 0;
  room = std::min(room, len_ - rd_);
  const char* from = buf_ + rd_;
  const bool text = kind_ == FileKind::text;
  std::size_t take = 0;
  while (take < room) {
    char ch = from[take];
    if ((stop_at_line_feed && ch == '\n') || (text && (ch == '\r' || ch == ctrl_z))) break;
    ++take;
  }
  if (take == 0) return 0;
  std::memcpy(out, from, take);
  rd_ += take;
  last_raw_ = 1;
  return take;
}

char* DosFile::get_line(char* buffer, int size) {
  if (size <= 0) return nullptr;
  return read_line(buffer, static_cast<std::size_t>(size)) == 0 ? nullptr : buffer;
}

std::size_t DosFile::read_line(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  std::size_t n = 0;
  // One byte is kept for the closing zero, so a size of 1 gives 0 just as the end of the file
  // does.
  while (n < size - 1) {
    if (std::size_t took = take_plain_run(buffer + n, size - 1 - n, true)) {
      n += took;
      continue;
    }
    int c = get_char();
    if (c == dos_eof) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n;
}

bool DosFile::get_line(std::string& line) {
  line.clear();
  // Tells an empty line from the end: "a\n\nb" gives "a", "", "b" and then false.
  bool any = false;
  for (;;) {
    int c = get_char();
    if (c == dos_eof) return any;
    any = true;
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
}

std::size_t DosFile::read(void* buffer, std::size_t count) {
  char* out = static_cast<char*>(buffer);
  std::size_t n = 0;
  if (kind_ == FileKind::binary) {
    if (n < count && pushed_ >= 0) {
      out[n++] = static_cast<char>(pushed_);
      pushed_ = -1;
    }
    if (n < count && last_ != LastOp::reading && !to_reading()) return n;
    while (n < count) {
      if (rd_ >= len_ && !fill()) {
        eof_ = true;
        break;
      }
      std::size_t take = std::min(count - n, len_ - rd_);
      std::memcpy(out + n, buf_ + rd_, take);
      rd_ += take;
      n += take;
    }
    return n;
  }
  while (n < count) {
    if (std::size_t took = take_plain_run(out + n, count - n, false)) {
      n += took;
      continue;
    }
    int c = get_char();
    if (c == dos_eof) break;
    out[n++] = static_cast<char>(c);
  }
  return n;
}

bool DosFile::write_raw(const char* data, std::size_t count) {
  while (count > 0) {
    // A block filled exactly stays queued until more data or a flush comes.
    if (len_ == buffer_size && !flush()) return false;
    std::size_t take = std::min(count, buffer_size - len_);
    std::memcpy(buf_ + len_, data, take);
    len_ += take;
    data += take;
    count -= take;
  }
  return true;
}

std::size_t DosFile::write(const void* buffer, std::size_t count) {
  if (last_ != LastOp::writing && !to_writing()) return 0;
  const char* in = static_cast<const char*>(buffer);
  if (kind_ == FileKind::binary) return write_raw(in, count) ? count : 0;
  std::size_t done = 0;
  while (done < count) {
    // The result counts the caller's characters, not file bytes: "a\nb" queues four bytes and
    // returns 3.
    const void* nl = std::memchr(in + done, '\n', count - done);
    std::size_t run = nl ? static_cast<const char*>(nl) - (in + done) : count - done;
    if (!write_raw(in + done, run)) return done;
    done += run;
    if (nl) {
      if (!write_raw("\r\n", 2)) return done;
      ++done;
    }
  }
  return done;
}

int DosFile::put_char(int c) {
  char ch = static_cast<char>(c);
  // The mask keeps a written 0xFF, returned as 255, apart from dos_eof.
  return write(&ch, 1) == 1 ? (c & 0xFF) : dos_eof;
}

bool DosFile::put_text(std::string_view text) { return write(text.data(), text.size()) == text.size(); }

bool DosFile::flush() {
  if (fd_ < 0 || last_ != LastOp::writing) return !error_;
  std::size_t done = 0;
  while (done < len_) {
    ssize_t n = ::write(fd_, buf_ + done, len_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = true;
      set_dos_error_from_errno(errno);
      // The whole queue is dropped, because done is not kept and a retry would write the first
      // bytes twice.
      len_ = 0;
      return false;
    }
    done += n;
  }
  len_ = 0;
  // The host is asked because an append descriptor writes at the file's end, wherever its offset
  // stood before.
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at >= 0) buf_pos_ = at;
  return true;
}

bool DosFile::seek(std::int64_t offset, SeekFrom from) {
  if (fd_ < 0) {
    set_dos_error(dos_invalid_handle);
    return false;
  }
  // Queued bytes go out first so that st_size below includes them.
  if (last_ == LastOp::writing && !flush()) return false;
  std::int64_t base = 0;
  if (from == SeekFrom::current) {
    base = tell();
  } else if (from == SeekFrom::end) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      set_dos_error_from_errno(errno);
      return false;
    }
    base = st.st_size;
  }
  std::int64_t target = base + offset;
  // Refused before anything moves, so the position and the read-ahead stay valid.
  if (target < 0) {
    set_dos_error(dos_invalid_function);
    return false;
  }
  if (::lseek(fd_, target, SEEK_SET) < 0) {
    set_dos_error_from_errno(errno);
    return false;
  }
  buf_pos_ = target;
  rd_ = len_ = 0;
  pushed_ = -1;
  eof_ = ctrl_z_ = false;
  last_ = LastOp::none;
  return true;
}

// With buf_pos_ 100 and "ab\r\n" read, rd_ is 4 and the result 104; putting the line feed back
// takes off last_raw_, 2, and gives 102, where the CR stands.
std::int64_t DosFile::tell() const {
  if (fd_ < 0) return -1;
  if (last_ == LastOp::writing) return buf_pos_ + static_cast<std::int64_t>(len_);
  std::int64_t at = buf_pos_ + static_cast<std::int64_t>(rd_);
  if (pushed_ >= 0) at -= last_raw_;
  return at;
}

}  // namespace platform
