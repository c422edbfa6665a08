// The writer of the program's result on a real file: a result of many write-behind steps
// comes out whole whatever the size of the pieces, and what lies a few steps behind the end
// has left the page cache.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <linux/magic.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kvfilter/file_stream.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr off_t step = 64 * 1024;
// What lies this many steps behind the end has been waited for and is surely out of the cache.
constexpr std::size_t steps_kept = kvfilter::WriteBehind::steps_before_waiting + 2;

// Which of the file's pages are in the page cache.
std::vector<bool> cached_pages(int fd, std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = (size + page - 1) / page;
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return {};
  std::vector<unsigned char> in(pages);
  const bool known = ::mincore(map, size, in.data()) == 0;
  ::munmap(map, size);
  if (!known) return {};
  std::vector<bool> cached(pages);
  for (std::size_t i = 0; i < pages; ++i) cached[i] = (in[i] & 1) != 0;
  return cached;
}

TEST(WriteBehind, LongResultComesOutWholeAndLeavesTheCacheBehindIt) {
  TempDir dir;
  const int fd = ::open((dir / "filter_.tmp").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  std::mt19937 random(7);
  std::string expected;
  {
    kvfilter::FileSink sink(fd, kvfilter::CharSink::room_limit * 2, step);
    // Pieces of every length, so that the sink hands on odd amounts and steps end anywhere.
    while (expected.size() < (steps_kept + 30) * static_cast<std::size_t>(step)) {
      const std::size_t length = random() % 3000;
      std::string piece(length, static_cast<char>('a' + random() % 26));
      if (random() % 4 == 0) piece += '\n';
      for (char c : piece) sink.put(static_cast<unsigned char>(c));
      for (char c : piece) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    sink.flush();
    ASSERT_FALSE(sink.failed()) << std::strerror(sink.error_number());
  }
  ASSERT_EQ(::fsync(fd), 0);
  struct statfs where;
  ASSERT_EQ(::fstatfs(fd, &where), 0);
  const std::vector<bool> cached = cached_pages(fd, expected.size());
  ::close(fd);
  EXPECT_EQ(read_file(dir / "filter_.tmp"), expected);

  // A file system that keeps its files in memory has no disk to hand them to.
  if (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC) GTEST_SKIP() << "a file system in memory";
  ASSERT_FALSE(cached.empty());
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t behind = (expected.size() - steps_kept * static_cast<std::size_t>(step)) / page;
  std::size_t still_cached = 0;
  for (std::size_t i = 0; i < behind; ++i) still_cached += cached[i];
  EXPECT_EQ(still_cached, 0u) << "of " << behind << " pages behind the last steps";
}

TEST(WriteBehind, PipeIsWrittenAsUsual) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string text(3 * static_cast<std::size_t>(step), 'p');
  std::string got;
  {
    kvfilter::FileSink sink(ends[1], kvfilter::CharSink::room_limit * 2, step);
    for (std::size_t done = 0; done < text.size(); done += 4096) {
      for (std::size_t k = 0; k < 4096; ++k) sink.put('p');
      sink.flush();
      char buffer[8192];
      ssize_t n;
      while (got.size() < done + 4096 && (n = ::read(ends[0], buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_FALSE(sink.failed()) << std::strerror(sink.error_number());
  }
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_EQ(got, text);
}

}  // namespace
