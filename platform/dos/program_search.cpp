// The DOS program search and the direct start of a program found by it.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/child_process.h"
#include "platform/dos/command.h"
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

namespace {

// The first of the candidate names that is a program in the directory, by the ".exe"/".com"
// rule. The directory is read once for all of them, and a name it does not hold costs no
// call of the host. The current directory is named by its full host path, as the path
// layer names it.
std::string program_in_directory(const std::string& dir, const std::vector<std::string>& names) {
  // Each candidate, then the name without its program extension where it has one.
  std::vector<std::string> asked;
  for (const auto& c : names) {
    asked.push_back(c);
    asked.push_back(has_program_extension(c) ? c.substr(0, c.size() - 4) : std::string());
  }
  std::vector<std::string> found;
  if (!entries_for(dir, asked, found)) {
    // A directory that may be searched but not read: each name is asked for by itself.
    std::string program;
    for (const auto& c : names)
      if (!(program = dir == "." ? resolve_program_file(c) : resolve_program_in(dir, c)).empty()) break;
    return program;
  }
  std::string host_dir = dir;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    if (asked[k].empty() || found[k].empty()) continue;
    if (dir == "." && host_dir == ".") {
      host_dir = host_cwd();
      if (host_dir.empty()) return std::string();
    }
    std::string host = join(host_dir, found[k]);
    if (is_executable(host)) return host;
  }
  return std::string();
}

}  // namespace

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

namespace {
bool has_directory_part(std::string_view name) {
  return name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
}

bool has_extension(std::string_view name) {
  auto cut = name.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  auto dot = last.find('.', 1);
  return dot != std::string_view::npos && dot + 1 < last.size();
}

std::vector<std::string> candidates(std::string_view name) {
  std::string n(name);
  if (has_extension(name)) return {n};
  return {n, n + ".com", n + ".exe"};
}
}  // namespace

std::string find_program(std::string_view dos_name) {
  if (dos_name.empty()) return std::string();
  if (!has_directory_part(dos_name) && is_internal_command(dos_name)) {
    set_dos_error(dos_file_not_found);
    return std::string();
  }
  int saved = dos_error();
  std::vector<std::string> names = candidates(dos_name);
  std::string found;
  if (has_directory_part(dos_name)) {
    for (const auto& c : names)
      if (!(found = resolve_program_file(c)).empty()) break;
  } else {
    std::vector<std::string> dirs = {"."};
    for (std::string& d : path_directories()) dirs.push_back(std::move(d));
    for (const auto& d : dirs)
      if (!(found = program_in_directory(d, names)).empty()) break;
  }
  set_dos_error(found.empty() ? dos_file_not_found : saved);
  return found;
}

int start_program(const std::vector<std::string>& words, StartResult& result) {
  if (words.empty() || words.size() > static_cast<std::size_t>(max_program_words)) {
    result = StartResult::failed;
    set_dos_error(dos_invalid_function);
    return -1;
  }
  std::string program = find_program(words[0]);
  if (program.empty()) {
    result = StartResult::not_found;
    set_dos_error(dos_file_not_found);
    return -1;
  }
  std::vector<std::string> argv;
  argv.push_back(program);
  for (std::size_t k = 1; k < words.size(); ++k) argv.push_back(host_argument(words[k]));
  ChildGuard guard;
  int start_errno = 0;
  pid_t pid = spawn_child(program, argv, ChildIo{}, nullptr, start_errno);
  if (pid < 0) {
    result = StartResult::failed;
    set_dos_error_from_errno(start_errno);
    return -1;
  }
  result = StartResult::started;
  return wait_child(pid);
}

}  // namespace platform
