/*
 * Runs DOS-style directory searches over real files in a temporary directory and compares names,
 * attributes, sizes and dates with fixed expected values. The search helper drives one DirSearch
 * from find_first through find_next until a call returns false, and names then drops the
 * attributes. Where a search is meant to fail, the reason is read from dos_error() right after the
 * call. The tests change process-wide state, the current directory and the variable behind drive
 * F:, and relative patterns depend on it. The last test holds disk figures against statvfs and
 * memory figures against loose bounds.
 */
#include <gtest/gtest.h>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dir_search.h"
#include "platform/dos/disk_space.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "tests/support/temp_dir.h"

using namespace platform;

namespace {
struct Found {
  std::string name;
  unsigned attrib;
  // Lets EXPECT_EQ compare whole result lists, so the order and the attributes count as well as
  // the names.
  bool operator==(const Found&) const = default;
};

// Returns an empty list both when nothing matches and when the search fails, so a test that needs
// the reason must read dos_error() itself.
std::vector<Found> search(const std::string& pattern, unsigned attributes) {
  std::vector<Found> out;
  DirSearch s;
  DosFindData d;
  for (bool ok = s.find_first(pattern, attributes, d); ok; ok = s.find_next(d))
    out.push_back({d.name, d.attrib});
  return out;
}

std::vector<std::string> names(const std::vector<Found>& found) {
  std::vector<std::string> n;
  for (const auto& f : found) n.push_back(f.name);
  return n;
}

// struct tm counts years from 1900 and months from 0: March 1991 goes in as 91 and 2.
std::int64_t local_time(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime work out whether daylight saving applied on that day; a fixed 0 would shift
  // summer times by an hour in zones that had it.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

using Names = std::vector<std::string>;
}  // namespace

TEST(DirSearch, AttributeRulesDecideWhatIsFound) {
  TempDir dir{TempDir::current};
  dir.write("w/a.txt", "hello");
  dir.write("w/B.DAT", "");
  dir.write("w/ro.txt", "r");
  ::chmod((dir / "w/ro.txt").c_str(), 0444);
  dir.write("w/.hidden", "h");
  dir.write("w/long name.txt", "l");
  dir.mkdir("w/SUB");
  dir.mkdir("w/.hdir");
  ASSERT_EQ(::mkfifo((dir / "w/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "w/dangling").c_str()), 0);
  ASSERT_TRUE(change_directory("w"));

  // The order is the byte order of the host names, not of the DOS names: "long name.txt" sorts
  // between "a.txt" and "ro.txt" although it is reported as LONGNA~1.TXT. Read-only adds bit 0x01
  // to 0x20, giving 0x21. The hidden entries, the pipe and the dangling link stay out because only
  // the directory bit is asked for.
  EXPECT_EQ(search("*.*", dos_attr_directory), (std::vector<Found>{{".", 0x10},
                                                                   {"..", 0x10},
                                                                   {"B.DAT", 0x20},
                                                                   {"SUB", 0x10},
                                                                   {"a.txt", 0x20},
                                                                   {"LONGNA~1.TXT", 0x20},
                                                                   {"ro.txt", 0x21}}));
  struct Case {
    std::string pattern;
    unsigned attributes;
    Names found;
  } cases[] = {
      {"*.*", 0, {"B.DAT", "a.txt", "LONGNA~1.TXT", "ro.txt"}},
      {"*.*", dos_attr_hidden, {"HIDDEN~1", "B.DAT", "a.txt", "LONGNA~1.TXT", "ro.txt"}},
      {"*.*", dos_attr_system, {"B.DAT", "a.txt", "LONGNA~1.TXT", "pipe", "ro.txt"}},
      {"*", dos_attr_directory, {".", "..", "SUB"}},  // only names without an extension
      {"*.TXT", 0, {"a.txt", "LONGNA~1.TXT", "ro.txt"}},
      {"?.txt", 0, {"a.txt"}},
      {"??.*", 0, {"B.DAT", "a.txt", "ro.txt"}},  // '?' also matches the end of a name
      {"A.TXT", 0, {"a.txt"}},
      {"longna~1.txt", 0, {"LONGNA~1.TXT"}},
      {"sub", 0, {}},  // a directory needs the directory bit
      {"SUB", dos_attr_directory, {"SUB"}},
      {"..\\w\\b.*", 0, {"B.DAT"}},
      {"..", dos_attr_directory, {".."}},
      {".", dos_attr_directory, {"."}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(search(c.pattern, c.attributes)), c.found) << c.pattern;
  // Leaves w again, so the process stands in the temporary directory itself when dir is destroyed.
  ASSERT_TRUE(change_directory(dos_form(dir.path())));
}

TEST(DirSearch, FailuresSetTheDosError) {
  TempDir dir{TempDir::current};
  DirSearch s;
  DosFindData d;
  // A missing directory and a directory without a match give different errors; the next search
  // runs while the directory is still empty.
  EXPECT_FALSE(s.find_first("nodir\\*.*", dos_attr_directory, d));
  EXPECT_EQ(dos_error(), dos_path_not_found);
  EXPECT_FALSE(s.find_first("*.xyz", dos_attr_directory, d));
  EXPECT_EQ(dos_error(), dos_no_more_files);
  dir.write("one.txt", "");
  ASSERT_TRUE(s.find_first("*.txt", 0, d));
  EXPECT_FALSE(s.find_next(d));
  EXPECT_EQ(dos_error(), dos_no_more_files);
}

TEST(DirSearch, DotEntriesInEveryDirectoryButARoot) {
  TempDir dir{TempDir::current};
  dir.mkdir("share/etc");
  ::setenv(drive_variable('F').c_str(), (dir / "share").c_str(), 1);
  auto dots = [](const std::string& pattern) {
    int n = 0;
    for (const auto& f : search(pattern, dos_attr_directory))
      n += f.name == std::string(".") || f.name == std::string("..");
    return n;
  };
  EXPECT_EQ(dots("C:\\*.*"), 0);
  EXPECT_EQ(dots("F:\\*.*"), 0);
  EXPECT_EQ(dots("F:\\etc\\*.*"), 2);
  EXPECT_EQ(dots(dos_form(dir.path()) + "\\*.*"), 2);
  ::unsetenv(drive_variable('F').c_str());
}

TEST(DirSearch, SizesDatesAndTimesAsDosKeepsThem) {
  TempDir dir{TempDir::current};
  dir.write("march.txt", "12345");
  dir.write("night.txt", "");
  dir.write("old.txt", "");
  dir.write("big.bin", "");
  // 5,000,000,000 does not fit in 32 bits. The size must be reported as the largest value,
  // 0xFFFFFFFF; plain truncation would give 705,032,704.
  std::filesystem::resize_file(dir / "big.bin", 5'000'000'000ull);  // sparse
  // The first entry is the access time, which UTIME_OMIT leaves alone; only the modification time
  // in times[1] is set for each file.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
  times[1].tv_sec = local_time(1991, 3, 7, 12, 5, 30);
  ::utimensat(AT_FDCWD, (dir / "march.txt").c_str(), times, 0);
  times[1].tv_sec = local_time(2001, 12, 31, 0, 30, 0);
  ::utimensat(AT_FDCWD, (dir / "night.txt").c_str(), times, 0);
  times[1].tv_sec = local_time(1975, 6, 1, 10, 0, 0);
  ::utimensat(AT_FDCWD, (dir / "old.txt").c_str(), times, 0);

  struct Case {
    const char* name;
    std::uint32_t size;
    // A date packs years since 1980, month and day; a time packs hours, minutes and seconds
    // halved. 7 March 1991 has year 11, and 12:05:30 ends in 15.
    std::uint16_t date, time;
  } cases[] = {
      {"march.txt", 5, (11 << 9) | (3 << 5) | 7, (12 << 11) | (5 << 5) | 15},
      {"night.txt", 0, (21 << 9) | (12 << 5) | 31, (0 << 11) | (30 << 5)},
      {"old.txt", 0, (0 << 9) | (1 << 5) | 1, 0},  // before 1980: the first day DOS knows
      {"big.bin", 0xFFFFFFFFu, 0, 0},
  };
  for (const auto& c : cases) {
    DirSearch s;
    DosFindData d;
    ASSERT_TRUE(s.find_first(c.name, 0, d)) << c.name;
    EXPECT_EQ(d.size, c.size) << c.name;
    // A zero date marks a row whose time is not checked, as big.bin keeps the time of the test
    // run. No real date packs to 0, because months and days start at 1.
    if (c.date) {
      EXPECT_EQ(d.date, c.date) << c.name;
      EXPECT_EQ(d.time, c.time) << c.name;
    }
    EXPECT_EQ(d.host_path, dir / c.name);
  }
}

TEST(DirSearch, ListsLargeDirectories) {
  TempDir dir{TempDir::current};
  for (int i = 0; i < 600; ++i) dir.write("f" + std::to_string(i) + ".txt", "x");
  dir.write("long name number one.txt", "");
  dir.write("long name number two.txt", "");
  auto found = search("*.*", dos_attr_directory);
  EXPECT_EQ(found.size(), 604u);  // ".", ".." and every file
  Names all = names(found);
  // Both long names shorten to LONGNA, so each needs its own number. Which file gets which is not
  // checked here.
  EXPECT_NE(std::find(all.begin(), all.end(), "LONGNA~1.TXT"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "LONGNA~2.TXT"), all.end());
}

TEST(DiskSpace, ReportsTheHostDiskIn64Bits) {
  TempDir dir{TempDir::current};
  DiskSpace space;
  ASSERT_TRUE(get_disk_space(space));
  struct statvfs fs;
  ASSERT_EQ(::statvfs(".", &fs), 0);
  EXPECT_EQ(space.total_bytes, std::uint64_t(fs.f_blocks) * fs.f_frsize);
  // Other programs write to the same disk meanwhile: the free figure may have moved a little.
  const std::int64_t free_now = std::int64_t(fs.f_bavail) * fs.f_frsize;
  // Allows a drift of 256 MiB either way. f_bavail leaves out blocks reserved for privileged
  // users, so available_bytes must do the same.
  EXPECT_LT(std::llabs(std::int64_t(space.available_bytes) - free_now), 256ll << 20);
  // The cluster figures must multiply back to the byte total exactly, with nothing lost to
  // rounding.
  EXPECT_EQ(space.total_bytes,
            space.total_clusters * space.sectors_per_cluster * std::uint64_t(space.bytes_per_sector));
  EXPECT_LE(space.available_bytes, space.total_bytes);

  MemoryInfo memory;
  ASSERT_TRUE(get_memory_info(memory));
  EXPECT_GT(memory.total_bytes, 16ull << 20);
  EXPECT_GT(memory.available_bytes, 0u);
  EXPECT_LE(memory.available_bytes, memory.total_bytes);
}
