// The program-wide DOS error number: every failing file, path, directory or program
// operation of the host layer sets it, so a caller can name the cause in its own message.
#pragma once

namespace platform {

// DOS error codes, as DOS numbers them.
enum DosErrorCode : int {
  dos_ok = 0,
  dos_invalid_function = 1,
  dos_file_not_found = 2,
  dos_path_not_found = 3,
  dos_too_many_open_files = 4,
  dos_access_denied = 5,
  dos_invalid_handle = 6,
  dos_not_enough_memory = 8,
  dos_invalid_data = 13,
  dos_invalid_drive = 15,
  dos_current_directory = 16,  // the current directory cannot be removed
  dos_not_same_device = 17,
  dos_no_more_files = 18,
  dos_write_protected = 19,
  dos_general_failure = 31,
  dos_sharing_violation = 32,
  dos_disk_full = 39,
  dos_bad_network_path = 53,
  dos_file_exists = 80,
  dos_buffer_too_small = 122,  // a reported path does not fit the caller's room
  dos_bad_pathname = 161,
};

// The error number of the last failing operation (left alone by operations that succeed).
int dos_error();
void set_dos_error(int code);

// Sets the DOS error number from a host errno value and returns the DOS code.
int set_dos_error_from_errno(int host_errno);

// A short text for a DOS error number ("File not found", "Access denied", ...).
const char* dos_error_text(int code);

}  // namespace platform
