/*
 * Keeps the current DOS error number, translates host errno values into DOS codes and gives their
 * English text. Setting a code replaces the previous one, and reading it does not clear it. The
 * translation merges several errno values into one code, so the host's exact reason cannot be
 * recovered from it.
 */
#include "platform/dos/dos_error.h"

#include <cerrno>

namespace platform {

namespace {
// The one DOS error number of the process, as DOS keeps it.
struct DosErrorState {
  int code = dos_ok;
};
DosErrorState dos_error_state;
}  // namespace

int dos_error() { return dos_error_state.code; }

void set_dos_error(int code) { dos_error_state.code = code; }

// Stores the translated code and also returns it. errno must be passed in before another library
// call can change it.
int set_dos_error_from_errno(int host_errno) {
  int code;
  switch (host_errno) {
    // Zero resets the stored error to dos_ok.
    case 0:
      code = dos_ok;
      break;
    case ENOENT:
      code = dos_file_not_found;
      break;
    // Overlong names and endless link chains count as paths that lead nowhere, while a plain
    // ENOENT reports a missing file.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      code = dos_path_not_found;
      break;
    case EMFILE:
    case ENFILE:
      code = dos_too_many_open_files;
      break;
    // Besides missing permission, this covers objects in a state that forbids the operation, such
    // as a directory that is not empty or a program file that is running.
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      code = dos_access_denied;
      break;
    case EROFS:
      code = dos_write_protected;
      break;
    case EBADF:
      code = dos_invalid_handle;
      break;
    case ENOMEM:
      code = dos_not_enough_memory;
      break;
    case EXDEV:
      code = dos_not_same_device;
      break;
    // An exhausted quota and a file grown past the size limit are reported like a full disk.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      code = dos_disk_full;
      break;
    case EEXIST:
      code = dos_file_exists;
      break;
    case EINVAL:
      code = dos_invalid_data;
      break;
    // Anything not listed, such as EIO, ends up here, so a failure never leaves dos_ok behind.
    default:
      code = dos_general_failure;
      break;
  }
  set_dos_error(code);
  return code;
}

// Returns string literals, so the caller must not free or change them. An unlisted code gives
// "Unknown error" and never null.
const char* dos_error_text(int code) {
  switch (code) {
    case dos_ok:
      return "No error";
    case dos_invalid_function:
      return "Invalid function";
    case dos_file_not_found:
      return "File not found";
    case dos_path_not_found:
      return "Path not found";
    case dos_too_many_open_files:
      return "Too many open files";
    case dos_access_denied:
      return "Access denied";
    case dos_invalid_handle:
      return "Invalid handle";
    case dos_not_enough_memory:
      return "Insufficient memory";
    case dos_invalid_data:
      return "Invalid data";
    case dos_invalid_drive:
      return "Invalid drive specification";
    case dos_current_directory:
      return "Attempt to remove current directory";
    case dos_not_same_device:
      return "Not same device";
    case dos_no_more_files:
      return "No more files";
    case dos_write_protected:
      return "Write protect error";
    case dos_general_failure:
      return "General failure";
    case dos_sharing_violation:
      return "Sharing violation";
    case dos_disk_full:
      return "Insufficient disk space";
    case dos_bad_network_path:
      return "The network path was not found";
    case dos_file_exists:
      return "File exists";
    case dos_buffer_too_small:
      return "Path too long for its field";
    case dos_bad_pathname:
      return "Invalid path";
    default:
      return "Unknown error";
  }
}

}  // namespace platform
