// The file to be filtered as the host sees it: the file a link leads to (the result goes
// there and the link stays a link) and whether it may be replaced at all.
#pragma once

#include <string>

namespace kvfilter {

struct InputFile {
  std::string host_target;  // the file itself, past any links
  bool read_only = false;   // no write bit, or the user may not write it
};

// Opens the file named by a DOS path for reading; -1, with the DOS error number set, when
// it cannot be opened (a directory never is).
int open_input(const char* dos_path);

// Finds the file named by a DOS path that has just been opened for reading. False, with
// the DOS error number set, when it cannot be found.
bool locate_input(const char* dos_path, InputFile& input);

}  // namespace kvfilter
