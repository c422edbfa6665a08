/*
 * Byte-by-byte case folding, the splitting of host paths at their last '/', and two questions put
 * to the host: what a path resolves to and what PATH lists.
 */
#include "platform/dos/dos_text.h"

#include <cstdlib>

namespace platform {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_char(c);
  return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  return true;
}

std::string parent_of(const std::string& host_path) {
  auto slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string base_of(const std::string& host_path) {
  auto slash = host_path.find_last_of('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

std::string canonical(const std::string& host_path) {
  // Given a null buffer, realpath allocates the result itself, so it is freed below once copied.
  char* resolved = ::realpath(host_path.c_str(), nullptr);
  if (!resolved) return host_path;
  std::string s(resolved);
  std::free(resolved);
  return s;
}

std::vector<std::string> path_directories() {
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  if (!path) return dirs;
  std::string_view list = path;
  // The bound is <= so that an empty last entry counts: for "/bin:" i reaches 5, the size, and "."
  // is added; then i is 6 and the loop ends.
  for (std::size_t i = 0; i <= list.size();) {
    std::size_t j = list.find(':', i);
    if (j == std::string_view::npos) j = list.size();
    std::string_view entry = list.substr(i, j - i);
    dirs.emplace_back(entry.empty() ? std::string_view(".") : entry);
    i = j + 1;
  }
  return dirs;
}

}  // namespace platform
