/*
 * Runs a DOS-style directory search over a host directory. find_first splits the pattern into
 * directory and name, gathers the matching entries into entries_ in one go, and find_next then
 * hands them out one at a time by the index next_. Because the list is built up front, files
 * created after find_first are not found by later find_next calls. Names are compared as two
 * blank-padded fields, and describe turns the host's stat data into DOS attributes, size, date and
 * time.
 */
#include "platform/dos/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_text.h"

namespace platform {

namespace {

// A DOS name as its two fixed fields: 8 characters of name, 3 of extension, blank-padded.
void split_fields(std::string_view name, char base[8], char ext[3]) {
  std::memset(base, ' ', 8);
  std::memset(ext, ' ', 3);
  // The dot entries have no extension, so splitting at the first dot would leave an empty base.
  // Kept whole in the base field, they match "*.*" and "*" alike.
  if (name == "." || name == "..") {
    std::memcpy(base, name.data(), name.size());
    return;
  }
  auto dot = name.find('.');
  // With no dot, the end position is npos and the whole name becomes the base. Characters past the
  // 8 and 3 that fit are dropped.
  std::string_view b = name.substr(0, dot);
  std::string_view e = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  for (std::size_t i = 0; i < b.size() && i < 8; ++i) base[i] = upper_char(b[i]);
  for (std::size_t i = 0; i < e.size() && i < 3; ++i) ext[i] = upper_char(e[i]);
}

// The pattern's fields, with '*' turned into '?' up to the end of its field.
void pattern_fields(std::string_view pattern, char base[8], char ext[3]) {
  std::memset(base, ' ', 8);
  std::memset(ext, ' ', 3);
  auto dot = pattern.find('.');
  std::string_view b = pattern.substr(0, dot);
  std::string_view e = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  auto fill = [](std::string_view from, char* to, std::size_t width) {
    for (std::size_t i = 0, k = 0; i < from.size() && k < width; ++i) {
      if (from[i] == '*') {
        while (k < width) to[k++] = '?';
        break;
      }
      to[k++] = upper_char(from[i]);
    }
  };
  fill(b, base, 8);
  fill(e, ext, 3);
}

bool fields_match(const char* pattern, const char* name, std::size_t width) {
  // '?' also matches the blank padding, so "a?" finds "A" as well as "AB".
  for (std::size_t i = 0; i < width; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

bool is_drive_root(const std::string& host_dir) {
  std::string dir = canonical(host_dir);
  if (dir == "/") return true;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == 'C') continue;
    // The DOS error is put back after each probe, so asking about the drive letters leaves the
    // caller's error number as it was.
    int saved = dos_error();
    std::string root = drive_root(letter);
    set_dos_error(saved);
    if (!root.empty() && root == dir) return true;
  }
  return false;
}

// Fills an entry from the host's facts about it. False for an entry that is gone or
// is a link that leads nowhere.
bool describe(int dir_fd, const std::string& host_dir, const std::string& host_name,
              const std::string& dos_name, DosFindData& out) {
  struct stat st;
  // Flag 0 follows symbolic links, so a link is described by its target and a dangling one fails
  // here.
  if (::fstatat(dir_fd, host_name.c_str(), &st, 0) != 0) return false;
  // "." and ".." begin with a dot but are not hidden.
  bool hidden = host_name.size() > 1 && host_name[0] == '.' && host_name != "..";
  std::uint8_t attrib;
  if (S_ISDIR(st.st_mode)) {
    attrib = dos_attr_directory;
  } else if (S_ISREG(st.st_mode)) {
    attrib = dos_attr_archive;
    // No write bit at all counts as read-only even for a user whom the host lets write.
    if ((st.st_mode & 0222) == 0 || ::faccessat(dir_fd, host_name.c_str(), W_OK, 0) != 0)
      attrib |= dos_attr_read_only;
  } else {
    attrib = dos_attr_system;  // devices, pipes and sockets
  }
  if (hidden) attrib |= dos_attr_hidden;
  std::memset(out.name, 0, sizeof out.name);
  // At most 12 characters are copied into the 13-byte zeroed array, so the name stays terminated.
  std::memcpy(out.name, dos_name.data(), std::min<std::size_t>(dos_name.size(), 12));
  out.attrib = attrib;
  out.size =
      S_ISREG(st.st_mode) ? static_cast<std::uint32_t>(std::min<std::uint64_t>(st.st_size, 0xFFFFFFFFu)) : 0;
  out.date = dos_date_of(st.st_mtim.tv_sec);
  out.time = dos_time_of(st.st_mtim.tv_sec);
  // The root is handled apart so that its entries become "/name" and not "//name".
  out.host_path = host_name == "." ? host_dir : (host_dir == "/" ? "/" : host_dir + "/") + host_name;
  return true;
}

// Found only when every special bit of the entry was asked for, as DOS does it.
bool wanted(std::uint8_t attrib, unsigned asked) {
  // Read-only and archive are left out of the mask, so they never exclude an entry. A hidden
  // directory (0x12) asked for with 0x10 leaves 0x02 over and is not found.
  std::uint8_t special = attrib & (dos_attr_hidden | dos_attr_system | dos_attr_directory);
  return (special & ~asked) == 0;
}

struct BrokenDownTime {
  int year, month, day, hour, minute, second;
};

// Converts to local time and clamps to the range the DOS date can hold: year - 1980 has 7 bits,
// hence 1980 to 2107. A time that cannot be converted gives the earliest date.
BrokenDownTime dos_clock(std::int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (!::localtime_r(&t, &tm)) return {1980, 1, 1, 0, 0, 0};
  int year = tm.tm_year + 1900;
  if (year < 1980) return {1980, 1, 1, 0, 0, 0};
  if (year > 2107) return {2107, 12, 31, 23, 59, 58};
  // tm_mon counts from 0. A leap second of 60 is cut to 59, so the halved seconds stay within 0 to
  // 29.
  return {year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)};
}

}  // namespace

std::uint16_t dos_date_of(std::int64_t seconds) {
  BrokenDownTime t = dos_clock(seconds);
  // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
  return static_cast<std::uint16_t>((t.year - 1980) << 9 | t.month << 5 | t.day);
}

std::uint16_t dos_time_of(std::int64_t seconds) {
  BrokenDownTime t = dos_clock(seconds);
  // 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF; an odd second is rounded down to the even
  // one.
  return static_cast<std::uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  // "." and ".." name exactly those entries, the way a picker looks ".." up again.
  if (pattern == "." || pattern == "..") return name == pattern;
  char pb[8], pe[3], nb[8], ne[3];
  pattern_fields(pattern, pb, pe);
  split_fields(name, nb, ne);
  return fields_match(pb, nb, 8) && fields_match(pe, ne, 3);
}

bool DirSearch::find_first(std::string_view dos_pattern, unsigned attributes, DosFindData& found) {
  entries_.clear();
  next_ = 0;
  // Split into the directory and the name pattern.
  std::size_t cut = dos_pattern.size();
  while (cut > 0 && !is_separator(dos_pattern[cut - 1]) && !(cut == 2 && dos_pattern[1] == ':')) --cut;
  // The cut falls after the last separator, or after the colon of a drive prefix: "C:*.TXT" splits
  // into "C:" and "*.TXT".
  std::string_view dir_part = dos_pattern.substr(0, cut);
  std::string_view name_part = dos_pattern.substr(cut);
  if (name_part.empty()) {
    set_dos_error(dos_no_more_files);
    return false;
  }
  std::string host_dir;
  if (dir_part.empty()) dir_part = ".";
  if (!resolve_path(dir_part, host_dir)) return false;
  int dir_fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    set_dos_error(errno == EACCES ? dos_access_denied : dos_path_not_found);
    return false;
  }

  // One name without wildcards that exists as written: no need to read the directory.
  std::string name(name_part);
  if (!has_wildcards(name_part) && is_valid_dos_name(name_part)) {
    struct stat st;
    // The link itself is tested here, so a dangling link counts as existing, is then rejected by
    // describe, and the search ends empty. A name that differs only in case is not found here and
    // goes on to the full listing.
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      DosFindData entry;
      if (describe(dir_fd, host_dir, name, name, entry) && wanted(entry.attrib, attributes))
        entries_.push_back(std::move(entry));
      ::close(dir_fd);
      return find_next(found);
    }
  }

  std::vector<std::string> names;
  // closedir closes the descriptor its stream was built on, so the stream gets a duplicate and
  // dir_fd stays open for the describe calls below.
  int dup_fd = ::dup(dir_fd);
  DIR* d = dup_fd >= 0 ? ::fdopendir(dup_fd) : nullptr;
  if (!d) {
    if (dup_fd >= 0) ::close(dup_fd);
    ::close(dir_fd);
    set_dos_error_from_errno(errno);
    return false;
  }
  while (struct dirent* e = ::readdir(d)) {
    // The dot entries are added separately below, since a drive's root must not show them.
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  // dos[k] belongs to names[k], so names must not be reordered or trimmed after this call.
  std::vector<std::string> dos = dos_names_of(names);

  if (!is_drive_root(host_dir)) {
    for (const char* dot : {".", ".."}) {
      DosFindData entry;
      if (dos_wildcard_match(name, dot) && describe(dir_fd, host_dir, dot, dot, entry) &&
          wanted(entry.attrib, attributes)) {
        if (std::strcmp(dot, "..") == 0) entry.host_path = host_dir + "/..";
        entries_.push_back(std::move(entry));
      }
    }
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (!dos_wildcard_match(name, dos[k])) continue;
    DosFindData entry;
    // An entry deleted since the listing was read makes describe fail and is silently skipped.
    if (describe(dir_fd, host_dir, names[k], dos[k], entry) && wanted(entry.attrib, attributes))
      entries_.push_back(std::move(entry));
  }
  ::close(dir_fd);
  return find_next(found);
}

bool DirSearch::find_next(DosFindData& found) {
  // Covers an empty result and the end of the list alike. Further calls keep failing the same way
  // until find_first fills the list again.
  if (next_ >= entries_.size()) {
    entries_.clear();
    next_ = 0;
    set_dos_error(dos_no_more_files);
    return false;
  }
  // The entry is moved out, so it can be handed out only once.
  found = std::move(entries_[next_++]);
  return true;
}

}  // namespace platform
