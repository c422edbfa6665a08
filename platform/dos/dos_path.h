// DOS paths on the host.
//
// Programs name files with DOS paths: a drive letter and either '\' or '/' between the
// components. Drive C: is the host root, so C:\home\ann\mail is /home/ann/mail. Other
// drive letters are set by NET USE and kept in the environment as KVHOST_DRIVE_<letter>
// (for example KVHOST_DRIVE_F=/net/fileserv/pkg), so the programs started afterwards see
// them. "\\server\share\dir" is found under KVHOST_UNC_ROOT (default /net). A relative
// path is relative to the process's current directory.
//
// A component that does not exist under its exact name matches case-insensitively, as on
// a DOS disk; a host name that is not a valid 8.3 name is known by a short alias (first
// six characters, '~', a digit, first three of the extension, in upper case) that is
// resolved back on every lookup. Every path this layer reports uses those aliases, so a
// reported path never holds a character a DOS program cannot type back.
//
// This header is the whole layer: the drive map, DOS names and aliases, file operations and
// the program rule have headers of their own, included here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos/dos_path_drives.h"
#include "platform/dos/dos_path_files.h"
#include "platform/dos/dos_path_names.h"
#include "platform/dos/program_search.h"

namespace platform {

// Translates a DOS path into a host path. Existing components are matched exactly, then
// case-insensitively, then by alias; a component that is not found (a file about to be
// created) is kept as written. ".." never climbs above a drive's root. False, with the
// DOS error number set, for an unknown drive or an empty path.
bool resolve_path(std::string_view dos_path, std::string& host_path);

// The DOS form of an absolute host path ("C:\home\ann\mail", aliases for components that
// are not DOS names, the drive letter of a mapped drive when the path lies under it).
std::string dos_form(const std::string& host_path);

// Writes the current directory in DOS form ("C:\home\ann") into the buffer, which holds
// size bytes including the terminating zero. A directory that does not fit is refused
// (false, DOS error dos_buffer_too_small, the buffer emptied), never cut.
bool get_current_directory(char* buffer, std::size_t size);
std::string current_directory();

// Changes the process's current directory (the path may name another drive).
bool change_directory(std::string_view dos_path);

// While one lives, the directory listings behind the lookups take in the kernel's reports of
// changes once, at the first lookup, instead of at every one, and ask for each directory's
// identity once: for the many lookups of one moment in which this process changes nothing
// (a command's program search through PATH and its arguments, the make utility's look at
// its names between two commands). A directory listed within one is listed for it alone,
// without a kernel watch, unless it was listed in an earlier one too. Outside one, every
// lookup sees every change made until then.
class LookupBatch {
 public:
  LookupBatch();
  ~LookupBatch();
  LookupBatch(const LookupBatch&) = delete;
  LookupBatch& operator=(const LookupBatch&) = delete;
};

// The argument of a program started from a DOS command line in host form: a DOS path
// with a drive letter ("F:\etc\x", "c:/tmp", "F:") always; any other word when it names
// an existing file or directory by a DOS path ("sub\x.txt", an alias, another case),
// relative when it was relative. Any other text unchanged.
std::string host_argument(const std::string& word);

}  // namespace platform
