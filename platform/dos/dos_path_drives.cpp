// The drive map: C: is the host root, the other letters are what NET USE mapped.
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path_detail.h"
#include "platform/dos/dos_path_drives.h"

// Answers come from the process environment as it stands at each call, with no cache, so a changed
// mapping counts at once. drive_root goes from letter to directory with one getenv; current_drive
// goes the other way, matching the current directory against each root that mapped_drives finds by
// scanning the environment.
extern char** environ;

namespace platform {

using namespace path_detail;

std::vector<MappedDrive> path_detail::mapped_drives() {
  std::vector<MappedDrive> drives;
  const std::string prefix = "KVHOST_DRIVE_";
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.size() < prefix.size() + 3 || entry.substr(0, prefix.size()) != prefix) continue;
    char letter = entry[prefix.size()];
    // The '=' test turns away longer names such as KVHOST_DRIVE_FX.
    if (letter < 'A' || letter > 'Z' || letter == 'C' || entry[prefix.size() + 1] != '=') continue;
    std::string root(entry.substr(prefix.size() + 2));
    if (root.empty()) continue;
    drives.push_back({letter, canonical(root)});
  }
  return drives;
}

bool path_detail::path_under(const std::string& path, const std::string& root) {
  // The separator test below would fail here, since "/" is itself the separator.
  if (root == "/") return true;
  // "/srv/data" holds "/srv/data/a" but not "/srv/database".
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

std::string drive_variable(char letter) { return std::string("KVHOST_DRIVE_") + upper_char(letter); }

std::string unc_root() {
  const char* v = std::getenv("KVHOST_UNC_ROOT");
  std::string root = v && *v ? v : "/net";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string drive_root(char letter) {
  letter = upper_char(letter);
  if (letter == 'C') return "/";
  if (letter >= 'A' && letter <= 'Z') {
    const char* v = std::getenv(drive_variable(letter).c_str());
    if (v && *v) return canonical(v);
  }
  set_dos_error(dos_invalid_drive);
  return std::string();
}

char current_drive() {
  std::string cwd = host_cwd();
  char best = 'C';
  std::size_t best_len = 0;
  for (const auto& d : mapped_drives()) {
    // On equal roots the first in environment order wins; a letter mapped to "/" never displaces
    // C.
    if (d.root != "/" && path_under(cwd, d.root) && d.root.size() > best_len) {
      best = d.letter;
      best_len = d.root.size();
    }
  }
  return best;
}

}  // namespace platform
