// The program rule of the path layer: which host file a DOS program name stands for.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_path_detail.h"
#include "platform/dos/program_search.h"

namespace platform {

using namespace path_detail;

std::string resolve_program_file(std::string_view dos_path) {
  std::string host;
  if (!resolve_path(dos_path, host)) return std::string();
  if (is_executable(host)) return host;
  if (has_program_extension(dos_path)) {
    std::string bare;
    if (resolve_path(dos_path.substr(0, dos_path.size() - 4), bare) && is_executable(bare)) return bare;
  }
  set_dos_error(dos_file_not_found);
  return std::string();
}

std::string program_in_directory(const std::string& dir, const std::vector<std::string>& names) {
  if (names.empty()) return std::string();
  // Each candidate, then the name without its program extension where it has one; a name
  // met before ("touch" after "touch.com") found no program then and is not asked again.
  std::vector<std::string> asked;
  auto ask = [&asked](std::string name) {
    if (!name.empty() && std::find(asked.begin(), asked.end(), name) == asked.end()) asked.push_back(std::move(name));
  };
  for (const auto& c : names) {
    ask(c);
    if (has_program_extension(c)) ask(c.substr(0, c.size() - 4));
  }
  std::vector<std::string> found;
  // The first candidate under its exact name comes before every other case and alias of
  // it and before the other candidates: a program found so needs no listing of the
  // directory (the one that holds it is often the largest on PATH). A kept listing answers
  // without that question.
  bool listed = kept_entries_for(dir, asked, found);
  if (!listed && is_executable(dir == "." ? names[0] : join(dir, names[0]))) {
    std::string host_dir = dir == "." ? host_cwd() : dir;
    if (!host_dir.empty()) return join(host_dir, names[0]);
  }
  if (!listed && !entries_for(dir, asked, found)) {
    // A directory that may be searched but not read: each name is asked for by itself.
    std::string program;
    for (const auto& c : names)
      if (!(program = dir == "." ? resolve_program_file(c) : resolve_program_in(dir, c)).empty()) break;
    return program;
  }
  std::string host_dir = dir;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    if (found[k].empty()) continue;
    if (dir == "." && host_dir == ".") {
      host_dir = host_cwd();
      if (host_dir.empty()) return std::string();
    }
    std::string host = join(host_dir, found[k]);
    if (is_executable(host)) return host;
  }
  return std::string();
}

std::string resolve_program_in(const std::string& host_directory, std::string_view name) {
  std::string host = join(host_directory, lookup_component(host_directory, std::string(name)));
  if (is_executable(host)) return host;
  if (has_program_extension(name)) {
    std::string bare_name(name.substr(0, name.size() - 4));
    std::string bare = join(host_directory, lookup_component(host_directory, bare_name));
    if (is_executable(bare)) return bare;
  }
  set_dos_error(dos_file_not_found);
  return std::string();
}

}  // namespace platform
