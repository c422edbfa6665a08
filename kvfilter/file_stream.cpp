#include "kvfilter/file_stream.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kvfilter {

namespace {

constexpr unsigned char ctrl_z = 0x1A;

// Turns each CR LF among count characters into LF in place; returns the new count.
std::size_t join_crlf(unsigned char* chars, std::size_t count) {
  unsigned char* cr = static_cast<unsigned char*>(std::memchr(chars, '\r', count));
  if (!cr) return count;
  unsigned char* const end = chars + count;
  unsigned char* out = cr;
  const unsigned char* in = cr;
  while (in < end) {
    // in is at a carriage return: it goes when a line feed follows.
    if (in + 1 < end && in[1] == '\n') {
      ++in;
    } else {
      *out++ = *in++;
    }
    const unsigned char* next =
        static_cast<const unsigned char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
    const unsigned char* stop = next ? next : end;
    std::size_t run = static_cast<std::size_t>(stop - in);
    if (out != in) std::memmove(out, in, run);
    out += run;
    in = stop;
  }
  return static_cast<std::size_t>(out - chars);
}

}  // namespace

long FileSource::fill(unsigned char* buffer, std::size_t capacity) {
  if (error_number_ != 0) return -1;
  if (ended_) return 0;
  std::size_t have = 0;
  if (held_cr_) {
    buffer[have++] = '\r';
    held_cr_ = false;
  }
  for (;;) {
    std::size_t room = capacity - have;
    if (read_size_ > 0 && read_size_ < room) room = read_size_;
    ssize_t got = ::read(fd_, buffer + have, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      error_number_ = errno;
      // What came before the failure is handed on; the failure with the next fill.
      return have > 0 ? static_cast<long>(have) : -1;
    }
    if (got == 0) {
      ended_ = true;
      return static_cast<long>(have);  // a carriage return held back is a lone one
    }
    std::size_t count = have + static_cast<std::size_t>(got);
    if (const void* z = std::memchr(buffer + have, ctrl_z, static_cast<std::size_t>(got))) {
      count = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - buffer);
      ended_ = true;
    }
    // Whether a carriage return at the end is followed by a line feed is told by the
    // next read.
    if (!ended_ && count > 0 && buffer[count - 1] == '\r') {
      held_cr_ = true;
      --count;
    }
    count = join_crlf(buffer, count);
    if (count > 0 || ended_) return static_cast<long>(count);
    have = 0;  // only a carriage return came: read on
    if (held_cr_) {
      buffer[have++] = '\r';
      held_cr_ = false;
    }
  }
}

bool FileSink::drain(const unsigned char* chars, std::size_t count) {
  const std::size_t piece = count;
  while (count > 0) {
    ssize_t put = ::write(fd_, chars, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      error_number_ = errno;
      return false;
    }
    chars += put;
    count -= static_cast<std::size_t>(put);
  }
  error_number_ = write_behind_.wrote(fd_, piece);
  return error_number_ == 0;
}

}  // namespace kvfilter
