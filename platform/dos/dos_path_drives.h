// The drive map of the DOS path layer (see dos_path.h).
#pragma once

#include <string>

namespace platform {

// Name of the environment variable that maps a drive letter ("KVHOST_DRIVE_F").
std::string drive_variable(char letter);

// Where "\\server\share" is found: KVHOST_UNC_ROOT, else "/net" (the automounter's).
std::string unc_root();

// Host directory that a drive letter stands for: "/" for C:, the mapping for the
// others; empty (DOS error: invalid drive) when the letter is not mapped.
std::string drive_root(char letter);

// Letter of the current drive: the mapped drive whose root holds the current directory
// (the deepest one), else 'C'.
char current_drive();

}  // namespace platform
