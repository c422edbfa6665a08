// A limit on the size of files (RLIMIT_FSIZE) ends a program by SIGXFSZ halfway through a
// file, leaving its work files and a cut output behind. Each program calls this first, so
// that a write past the limit fails with EFBIG, as on a full disk, and the program's usual
// clean-up and message follow. Child programs get the signal's default back.
#pragma once

namespace platform {

void fail_writes_past_file_size_limit();

}  // namespace platform
