// File operations on DOS paths (see dos_path.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Deletes a file (never a directory).
bool delete_file(std::string_view dos_path);

// Cuts an existing file to its first `length` bytes (on DOS, a write of no bytes at that
// offset): for a writer that takes back what a failed write left behind.
bool truncate_file(std::string_view dos_path, std::int64_t length);

// Renames a file or directory; refused when the new name exists already (as on DOS).
bool rename_file(std::string_view dos_from, std::string_view dos_to);

// Renames a file over an existing one in one step, so the target is never missing:
// for the programs that replace a file with the copy they have rewritten.
bool replace_file(std::string_view dos_from, std::string_view dos_to);

// The same for host paths the caller has already resolved (a link's target, for instance).
bool replace_host_file(const std::string& host_from, const std::string& host_to);

// Modification time of a file in seconds since 1970 (host clock). False with
// dos_file_not_found / dos_path_not_found when there is no such file, with another DOS
// error for any other failure.
bool get_file_time(std::string_view dos_path, std::int64_t& seconds);

// Sets an existing file's modification time (the file is never created).
bool set_file_time(std::string_view dos_path, std::int64_t seconds);

// True when the path names an existing regular file. A name ending in ".exe" or ".com"
// that does not exist under that name also counts when the host executable without the
// extension exists ("kvfilter.exe" is the host program "kvfilter").
bool file_exists(std::string_view dos_path);

// True when the path names an existing directory.
bool directory_exists(std::string_view dos_path);

}  // namespace platform
