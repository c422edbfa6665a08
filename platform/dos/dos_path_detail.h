// What the files of the DOS path layer share and no caller sees: host path helpers, the directory listing
// behind every case-insensitive lookup, the mapped drives and the file checks of the program rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_text.h"

namespace platform::path_detail {

// Host path of a name inside a directory.
std::string join(const std::string& dir, const std::string& name);
std::vector<std::string> split_host(const std::string& path);
// The process's current directory as the host has it; empty when it cannot be read.
std::string host_cwd();
bool host_entry_exists(const std::string& path);

// A relative DOS path with no drive, no ".." and no leading separator, as the host takes it
// relative to the current directory (sub\x.c is sub/x.c); false for any other path.
// It names the exact host entry only: a caller that finds nothing there resolves the path
// in full, with the lookup of other cases and aliases. It costs no call of the host.
bool plain_host_path(std::string_view dos_path, std::string& host_path);

// Names of a directory's entries, without "." and "..".
bool list_names(const std::string& dir, std::vector<std::string>& names);

// The entries that DOS names find in one host directory as it is at the moment of asking,
// in the order of the names: the exact name, else another case of it (the least in byte
// order), else the entry whose alias it is; empty for a name that finds none. The directory
// is read once for all the names. False when it cannot be read or was removed.
bool entries_for(const std::string& dir, const std::vector<std::string>& names,
                 std::vector<std::string>& found);
// entries_for from a kept listing only: false, with nothing read or asked but the
// directory's identity (once a batch), when no kept listing answers for the directory.
// `mark`, when given, takes the listing's mark (below).
bool kept_entries_for(const std::string& dir, const std::vector<std::string>& names,
                      std::vector<std::string>& found, std::uint64_t* mark = nullptr);
// The mark of the kept listing that answers for the directory now, 0 when none does: the same
// mark again means the same directory with the same entries (a listing changed or made
// afresh takes a new one). It costs what kept_entries_for does, without asking for names.
std::uint64_t kept_listing_mark(const std::string& dir);

// The host name of one DOS component inside a host directory: the exact name, else a
// case-insensitive match (the least in byte order), else the entry whose alias it is, else
// the name as written.
std::string lookup_component(const std::string& dir, const std::string& name);

struct MappedDrive {
  char letter;
  std::string root;  // canonical host directory
};
std::vector<MappedDrive> mapped_drives();
bool path_under(const std::string& path, const std::string& root);

bool has_program_extension(std::string_view path);
bool is_regular(const std::string& host);
bool is_executable(const std::string& host);

}  // namespace platform::path_detail
