// The one rule for a file name taken from received mail (the name of a uuencoded block):
// whether a file of that name may be written, and where.
//
// A name is safe only when it is a plain DOS 8.3 name in the current directory (no drive,
// no directory part, no leading '.'), is none of the package's own files or programs, and
// does not name an existing link, directory, other special file or file with an execute
// bit. Names are compared without regard to case, both as given and as the host name they
// stand for through the host layer's case-insensitive match and aliases, so no spelling of
// a protected file gets past. A writer must still create what it writes without execute
// bits, and must not follow a link laid down between the check and the write.
#pragma once

#include <string>
#include <string_view>

namespace safe_name {

struct Verdict {
  bool safe = false;
  std::string host_path;  // safe: the host file to write (an existing one, or the new name)
  std::string reason;     // not safe: why, in a few words ("a program's name", ...)
};

Verdict check_output_name(std::string_view name);

// True for the names of the package's own files and of the programs the client and forj
// start, in any case: korvel.*, korvel_.tmp, korvel_.bin, filter_.tmp, kv_*.hlp,
// kvupdate.cfg, kvupdate.mak, makefile, *.exe, *.com, *.bat, and kvfilter, kvupdate, forj,
// uuencode, uudecode, kwi, command with any extension or none.
bool is_package_name(std::string_view name);

}  // namespace safe_name
