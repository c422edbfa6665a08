// Host path helpers of the DOS path layer.
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/dos/dos_path_detail.h"

namespace platform::path_detail {

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == "/") return "/" + name;
  return dir + "/" + name;
}

// Runs of slashes leave no empty parts: "//a/b/" gives a and b, "/" gives none.
std::vector<std::string> split_host(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j;
  }
  return parts;
}

std::string host_cwd() {
  // Given a null buffer, getcwd allocates the result, which must go back through free.
  char* p = ::getcwd(nullptr, 0);
  if (!p) return std::string();
  std::string s(p);
  std::free(p);
  return s;
}

bool host_entry_exists(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a link whose target is missing still counts.
  return ::lstat(path.c_str(), &st) == 0;
}

bool has_program_extension(std::string_view path) {
  // At least one character must stand before the extension: "a.exe" passes, ".exe" does not.
  if (path.size() < 5) return false;
  std::string_view ext = path.substr(path.size() - 4);
  return same_ignoring_case(ext, ".exe") || same_ignoring_case(ext, ".com");
}

bool is_regular(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Directories can carry execute permission too, hence the check for a regular file first.
bool is_executable(const std::string& host) { return is_regular(host) && ::access(host.c_str(), X_OK) == 0; }

}  // namespace platform::path_detail
