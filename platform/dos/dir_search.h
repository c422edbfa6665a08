// DOS directory search: find first / find next over a pattern and a set of attributes.
//
// The pattern is a DOS path whose last component may hold the wildcards '*' and '?',
// matched against the DOS name (base and extension apart, case-insensitively), as DOS
// does: "*.*" finds every name, "*" only names without an extension, "a?.txt" a name of
// one or two characters before ".txt".
//
// Attribute rules: normal files are always found; directories only when the attributes
// hold dos_attr_directory; hidden entries (host names beginning with a dot) and system
// entries (devices, sockets, pipes) only when the attributes hold those bits. "." and
// ".." are found in every directory but a drive's root. Entries come in name order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr std::uint8_t dos_attr_read_only = 0x01;
constexpr std::uint8_t dos_attr_hidden = 0x02;
constexpr std::uint8_t dos_attr_system = 0x04;
constexpr std::uint8_t dos_attr_volume = 0x08;
constexpr std::uint8_t dos_attr_directory = 0x10;
constexpr std::uint8_t dos_attr_archive = 0x20;

// One entry found. A directory has the attribute byte exactly 0x10 (0x12 when hidden);
// a file has dos_attr_archive, plus dos_attr_read_only when it cannot be written.
struct DosFindData {
  char name[13] = {};  // DOS 8.3 name (alias where the host name is not one)
  std::uint8_t attrib = 0;
  std::uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2, local time
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day, local time
  std::uint32_t size = 0;  // bytes; 0xFFFFFFFF for files of 4 GB and more
  std::string host_path;   // the host file this entry stands for
};

// DOS date and time fields of a host time (seconds since 1970), in local time; times
// before 1980 give 1 January 1980 00:00, times after 2107 the last day of 2107.
std::uint16_t dos_date_of(std::int64_t seconds);
std::uint16_t dos_time_of(std::int64_t seconds);

// True when a DOS name matches a DOS wildcard pattern (a single component).
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

class DirSearch {
 public:
  // Starts a search; fills the first entry. False with dos_no_more_files when nothing
  // matches, dos_path_not_found when the directory does not exist.
  bool find_first(std::string_view dos_pattern, unsigned attributes, DosFindData& found);

  // The next entry; false with dos_no_more_files at the end.
  bool find_next(DosFindData& found);

 private:
  std::vector<DosFindData> entries_;
  std::size_t next_ = 0;
};

}  // namespace platform
