#include "platform/dos/dos_path.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path_detail.h"

namespace platform {

using namespace path_detail;

bool path_detail::plain_host_path(std::string_view dos_path, std::string& host_path) {
  if (dos_path.empty() || is_separator(dos_path[0])) return false;
  if (dos_path.size() >= 2 && dos_path[1] == ':') return false;
  host_path.assign(dos_path);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host_path.size(); ++i) {
    if (i < host_path.size() && !is_separator(host_path[i])) continue;
    // ".." climbs by the rule of the drive's root, which the host does not know.
    if (i - start == 2 && host_path[start] == '.' && host_path[start + 1] == '.') return false;
    if (i < host_path.size()) host_path[i] = '/';
    start = i + 1;
  }
  return true;
}

bool resolve_path(std::string_view dos_path, std::string& host_path) {
  if (dos_path.empty()) {
    set_dos_error(dos_path_not_found);
    return false;
  }
  std::string root;
  std::vector<std::string> parts;  // host names below root
  std::size_t i = 0;
  bool relative_to_cwd = false;
  if (dos_path.size() >= 2 && std::isalpha(static_cast<unsigned char>(dos_path[0])) && dos_path[1] == ':') {
    char letter = upper_char(dos_path[0]);
    root = drive_root(letter);
    if (root.empty()) return false;
    i = 2;
    relative_to_cwd = !(i < dos_path.size() && is_separator(dos_path[i])) && letter == current_drive();
  } else if (dos_path.size() >= 2 && is_separator(dos_path[0]) && is_separator(dos_path[1])) {
    root = canonical(unc_root());
    i = 2;
  } else {
    root = drive_root(current_drive());
    if (root.empty()) root = "/";
    relative_to_cwd = !is_separator(dos_path[0]);
  }
  if (relative_to_cwd) {
    std::string cwd = host_cwd();
    if (cwd.empty()) {
      set_dos_error(dos_path_not_found);
      return false;
    }
    if (path_under(cwd, root)) { parts = split_host(root == "/" ? cwd : cwd.substr(root.size())); }
  }
  std::vector<std::string> dirs;  // host directory that holds each part
  dirs.reserve(parts.size() + 8);
  std::string dir = root;
  for (const auto& p : parts) {
    dirs.push_back(dir);
    dir = join(dir, p);
  }
  while (i < dos_path.size()) {
    while (i < dos_path.size() && is_separator(dos_path[i])) ++i;
    std::size_t j = i;
    while (j < dos_path.size() && !is_separator(dos_path[j])) ++j;
    if (j == i) break;
    std::string component(dos_path.substr(i, j - i));
    i = j;
    if (component == ".") continue;
    if (component == "..") {
      if (!parts.empty()) {
        dir = dirs.back();
        dirs.pop_back();
        parts.pop_back();
      }
      continue;
    }
    std::string name = lookup_component(dir, component);
    dirs.push_back(dir);
    parts.push_back(name);
    dir = join(dir, name);
  }
  host_path = dir;
  return true;
}

std::string dos_form(const std::string& host_path) {
  std::string path = host_path;
  if (path.empty() || path[0] != '/') path = join(host_cwd(), path);
  std::vector<std::string> parts;
  for (auto& p : split_host(path)) {
    if (p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(p);
  }
  std::string normal = "/";
  for (std::size_t k = 0; k < parts.size(); ++k) normal += (k ? "/" : "") + parts[k];

  char letter = 'C';
  std::string root = "/";
  for (const auto& d : mapped_drives()) {
    if (d.root != "/" && path_under(normal, d.root) && d.root.size() > (root == "/" ? 0 : root.size())) {
      letter = d.letter;
      root = d.root;
    }
  }
  std::vector<std::string> below = split_host(root == "/" ? normal : normal.substr(root.size()));
  std::string out = std::string(1, letter) + ":\\";
  std::string dir = root;
  for (std::size_t k = 0; k < below.size(); ++k) {
    if (k) out += '\\';
    out += dos_name_in(dir, below[k]);
    dir = join(dir, below[k]);
  }
  return out;
}

bool get_current_directory(char* buffer, std::size_t size) {
  std::string cwd = host_cwd();
  if (cwd.empty()) {
    set_dos_error_from_errno(errno);
    if (size > 0) buffer[0] = '\0';
    return false;
  }
  std::string dos = dos_form(cwd);
  if (dos.size() + 1 > size) {
    if (size > 0) buffer[0] = '\0';
    set_dos_error(dos_buffer_too_small);
    return false;
  }
  std::memcpy(buffer, dos.c_str(), dos.size() + 1);
  return true;
}

std::string current_directory() {
  std::string cwd = host_cwd();
  return cwd.empty() ? std::string() : dos_form(cwd);
}

bool change_directory(std::string_view dos_path) {
  std::string host;
  if (!resolve_path(dos_path, host)) return false;
  if (::chdir(host.c_str()) != 0) {
    set_dos_error(errno == EACCES ? dos_access_denied : dos_path_not_found);
    return false;
  }
  return true;
}

std::string host_argument(const std::string& word) {
  if (word.empty()) return word;
  bool drive = word.size() >= 2 && std::isalpha(static_cast<unsigned char>(word[0])) && word[1] == ':';
  if (drive && word.size() > 2 && !is_separator(word[2])) return word;  // "a:b" names no file
  struct stat st;
  std::vector<std::string> found;
  bool plain = !drive && word.find_first_of("\\/") == std::string::npos;
  // A name of the current directory, whose listing is kept: the listing says whether it is
  // there as written, or under which other case or alias, without asking the host.
  bool listed = plain && kept_entries_for(".", {word}, found);
  if (!listed) {
    // A name the host finds as written needs nothing, and costs no directory listing.
    if (!drive && word.find('\\') == std::string::npos && ::stat(word.c_str(), &st) == 0) return word;
    // A name of the current directory that is not there as written (a target still to be
    // made): the directory's listing says which other case or alias it is, or that there
    // is none, without the current directory's name.
    listed = plain && errno == ENOENT && entries_for(".", {word}, found);
  }
  if (listed) {
    if (found[0].empty() || found[0] == word) return word;
    return ::stat(found[0].c_str(), &st) == 0 ? found[0] : word;
  }
  int saved = dos_error();
  std::string host;
  bool ok = resolve_path(word, host);
  // Without a drive letter a word is a path only when it names something that exists:
  // "-c", "/d" or a target still to be made go to the program as they are.
  if (ok && !drive) ok = ::stat(host.c_str(), &st) == 0;
  set_dos_error(saved);
  if (!ok) return word;
  if (!drive && !is_separator(word[0])) {
    // A relative word stays relative, so the program shows the name the user gave.
    std::string cwd = host_cwd();
    if (!cwd.empty() && cwd != "/" && host.size() > cwd.size() && host.starts_with(cwd) &&
        host[cwd.size()] == '/')
      return host.substr(cwd.size() + 1);
  }
  return host;
}

}  // namespace platform
