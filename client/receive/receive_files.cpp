#include "client/receive/receive_files.h"

#include <strings.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/dos/dos_path.h"

namespace {

namespace fs = std::filesystem;

// The same directory entry, or two names a DOS lookup would take for one file: the same
// directory and the same name but for case.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  fs::path dir_a = fs::weakly_canonical(a.parent_path(), error);
  if (error) return false;
  fs::path dir_b = fs::weakly_canonical(b.parent_path(), error);
  if (error) return false;
  return dir_a == dir_b && ::strcasecmp(a.filename().c_str(), b.filename().c_str()) == 0;
}

}  // namespace

bool is_receive_file(const char* dos_path) {
  std::string target;
  if (!platform::resolve_path(dos_path, target)) return false;
  for (const char* own : {header_file, message_file, temporary_file, kept_replies_file}) {
    std::string host;
    if (platform::resolve_path(own, host) && same_file(target, host)) return true;
  }
  return false;
}
