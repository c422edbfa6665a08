/*
 * Runs the same bytes through two filter pipelines, each reading one in-memory file and writing
 * another, and returns the output file's bytes for the caller to compare. Both begin with
 * memory_file and end with contents, so only the streams and the filter between them differ. A
 * setup step that fails aborts the process, so it cannot pass for a difference in results.
 */
#include "kvfilter/fuzz/differential.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "kvfilter/file_stream.h"
#include "kvfilter/fuzz/reference/dos_file_stream.h"
#include "kvfilter/fuzz/reference/run_filter.h"
#include "kvfilter/run_filter.h"
#include "platform/dos/dos_file.h"

namespace kvfilter_differential {

namespace {

// A file in memory holding data, read from its start.
int memory_file(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("kvfilter-differential", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  // A write may take fewer bytes than asked, so the loop goes on from done. With size 0 data is
  // never touched, which lets nullptr make an empty file.
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return fd;
}

std::string contents(int fd) {
  std::string bytes;
  // Writing left the offset at the end, where a read would bring nothing.
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

}  // namespace

std::string reference_result(const std::uint8_t* data, std::size_t size) {
  int in_fd = memory_file(data, size);
  int out_fd = memory_file(nullptr, 0);
  platform::DosFile input, output;
  if (!input.attach(in_fd, platform::FileMode::read, platform::FileKind::text, true)) std::abort();
  if (!output.attach(out_fd, platform::FileMode::write, platform::FileKind::text, false)) std::abort();
  kvfilter_reference::DosFileSource source(input);
  kvfilter_reference::DosFileSink sink(output);
  kvfilter_reference::run_filter(source, sink);
  if (!output.close()) std::abort();
  std::string result = contents(out_fd);
  ::close(out_fd);
  return result;
}

std::string current_result(const std::uint8_t* data, std::size_t size, const Drive& drive) {
  int in_fd = memory_file(data, size);
  int out_fd = memory_file(nullptr, 0);
  {
    // The inner scope destroys both streams before out_fd is read back and the descriptors are
    // closed.
    kvfilter::FileSource source(in_fd, drive.source_buffer, drive.read_size);
    kvfilter::FileSink sink(out_fd, drive.sink_buffer);
    kvfilter::run_filter(source, sink);
    if (source.failed() || sink.failed()) std::abort();
  }
  std::string result = contents(out_fd);
  ::close(in_fd);
  ::close(out_fd);
  return result;
}

Drive drive_from(unsigned choice) {
  static const std::size_t read_sizes[] = {0, 1, 2, 3, 7, 510, 511, 512, 1533, 4095};
  static const std::size_t buffers[] = {4096, 5000, 64 * 1024, 1024 * 1024};
  Drive drive;
  // The choice is split like mixed digits: 57 gives read size 512 (57 % 10 = 7) and 5000 for both
  // buffers (5 % 4 = 1, 1 % 4 = 1). The combinations repeat after 160.
  drive.read_size = read_sizes[choice % 10];
  drive.source_buffer = buffers[(choice / 10) % 4];
  drive.sink_buffer = buffers[(choice / 40) % 4];
  return drive;
}

}  // namespace kvfilter_differential
