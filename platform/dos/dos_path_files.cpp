// File operations on DOS paths: delete, rename, replace, file times, existence checks.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_path_detail.h"

namespace platform {

using namespace path_detail;

namespace {

// The file's own directory is missing: DOS calls that "path not found".
void set_missing_error(const std::string& host_path, int err) {
  if (err == ENOENT) {
    struct stat st;
    std::string dir = parent_of(host_path);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      set_dos_error(dos_path_not_found);
      return;
    }
  }
  set_dos_error_from_errno(err);
}

bool copy_contents(const std::string& from, const std::string& to, mode_t mode) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
  if (out < 0) {
    int err = errno;
    ::close(in);
    errno = err;
    return false;
  }
  static char block[64 * 1024];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, block + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  int err = errno;
  if (::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  ::close(in);
  errno = err;
  return ok;
}

// The host path and status of an existing entry (of the link itself unless links are
// followed); false, with the DOS error for a missing file or path, when there is none.
bool find_entry(std::string_view dos_path, std::string& host, struct stat& st, bool follow_links) {
  // A name found as it is written is the name the full lookup would find: one call of the
  // host, no current directory, no listing.
  auto look = [&] { return (follow_links ? ::stat(host.c_str(), &st) : ::lstat(host.c_str(), &st)) == 0; };
  if (plain_host_path(dos_path, host)) {
    if (look()) return true;
    // A name of the current directory that is not there as written: the directory's
    // listing says which other case or alias it is, or that there is none, again without
    // the current directory's name. A directory that was removed is left to the full
    // lookup, which tells that apart.
    std::vector<std::string> found;
    if (errno == ENOENT && host.find('/') == std::string::npos && entries_for(".", {host}, found)) {
      if (found[0].empty()) {
        // Missing in a directory that is there: a missing file, not a missing path.
        set_dos_error_from_errno(ENOENT);
        return false;
      }
      host = found[0];
      if (look()) return true;
      set_missing_error(host, errno);
      return false;
    }
  }
  if (!resolve_path(dos_path, host)) return false;
  if ((follow_links ? ::stat(host.c_str(), &st) : ::lstat(host.c_str(), &st)) != 0) {
    set_missing_error(host, errno);
    return false;
  }
  return true;
}

}  // namespace

bool delete_file(std::string_view dos_path) {
  std::string host;
  struct stat st;
  if (!find_entry(dos_path, host, st, false)) return false;
  if (S_ISDIR(st.st_mode)) {
    set_dos_error(dos_access_denied);
    return false;
  }
  if (::unlink(host.c_str()) != 0) {
    set_dos_error_from_errno(errno);
    return false;
  }
  return true;
}

bool truncate_file(std::string_view dos_path, std::int64_t length) {
  std::string host;
  struct stat st;
  if (!find_entry(dos_path, host, st, true)) return false;
  if (!S_ISREG(st.st_mode)) {
    set_dos_error(dos_access_denied);
    return false;
  }
  if (::truncate(host.c_str(), static_cast<off_t>(length)) != 0) {
    set_dos_error_from_errno(errno);
    return false;
  }
  return true;
}

bool rename_file(std::string_view dos_from, std::string_view dos_to) {
  std::string from, to;
  if (!resolve_path(dos_from, from) || !resolve_path(dos_to, to)) return false;
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    set_missing_error(from, errno);
    return false;
  }
  if (from == to) return true;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    if (host_entry_exists(to)) {
      set_dos_error(dos_access_denied);
      return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
  }
  if (errno == EEXIST) {
    set_dos_error(dos_access_denied);
    return false;
  }
  set_missing_error(to, errno);
  return false;
}

bool replace_file(std::string_view dos_from, std::string_view dos_to) {
  std::string from, to;
  if (!resolve_path(dos_from, from) || !resolve_path(dos_to, to)) return false;
  return replace_host_file(from, to);
}

bool replace_host_file(const std::string& from, const std::string& to) {
  // The rewritten file takes the old one's permissions: a private mail file stays private.
  struct stat target;
  if (::stat(to.c_str(), &target) == 0 && S_ISREG(target.st_mode))
    ::chmod(from.c_str(), target.st_mode & 07777);
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) {
    set_missing_error(errno == ENOENT && !host_entry_exists(from) ? from : to, errno);
    return false;
  }
  // Another file system: copy beside the target, then rename over it, so the target
  // is either the old file or the complete new one, and the source goes last.
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) {
    set_dos_error_from_errno(errno);
    return false;
  }
  // The replaced file keeps its own permissions.
  struct stat old_target;
  mode_t mode = ::stat(to.c_str(), &old_target) == 0 ? old_target.st_mode : st.st_mode;
  std::string temporary = parent_of(to) + "/.kvreplace." + std::to_string(::getpid());
  if (!copy_contents(from, temporary, mode)) {
    set_dos_error_from_errno(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), to.c_str()) != 0) {
    set_dos_error_from_errno(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

bool get_file_time(std::string_view dos_path, std::int64_t& seconds) {
  std::string host;
  struct stat st;
  if (!find_entry(dos_path, host, st, true)) return false;
  seconds = st.st_mtim.tv_sec;
  return true;
}

bool set_file_time(std::string_view dos_path, std::int64_t seconds) {
  std::string host;
  struct stat st;
  if (!find_entry(dos_path, host, st, true)) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, host.c_str(), times, 0) == 0) return true;
  // A file the user may write but does not own can still be set to the present time.
  if ((errno == EPERM || errno == EACCES) &&
      std::llabs(seconds - static_cast<std::int64_t>(::time(nullptr))) <= 1) {
    times[1].tv_nsec = UTIME_NOW;
    if (::utimensat(AT_FDCWD, host.c_str(), times, 0) == 0) return true;
  }
  set_dos_error_from_errno(errno);
  return false;
}

bool file_exists(std::string_view dos_path) {
  std::string host;
  if (!resolve_path(dos_path, host)) return false;
  if (is_regular(host)) return true;
  if (has_program_extension(dos_path)) {
    std::string bare;
    if (resolve_path(dos_path.substr(0, dos_path.size() - 4), bare) && is_executable(bare)) return true;
  }
  set_dos_error(dos_file_not_found);
  return false;
}

bool directory_exists(std::string_view dos_path) {
  std::string host;
  if (!resolve_path(dos_path, host)) return false;
  struct stat st;
  if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  set_dos_error(dos_path_not_found);
  return false;
}

}  // namespace platform
