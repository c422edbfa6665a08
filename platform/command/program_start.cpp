// The DOS program search and the direct start of a program found by it.
#include <string>
#include <vector>

#include "platform/command/child_process.h"
#include "platform/command/command.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_text.h"
#include "platform/dos/program_search.h"

namespace platform {

namespace {
// A drive prefix counts too, so "C:edit" is resolved as it stands and not looked up on the path.
bool has_directory_part(std::string_view name) {
  return name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
}

// Only the last path component is examined, and neither a leading nor a trailing dot counts:
// ".bat", "edit." and "a.b\edit" all have no extension.
bool has_extension(std::string_view name) {
  auto cut = name.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  auto dot = last.find('.', 1);
  return dot != std::string_view::npos && dot + 1 < last.size();
}

// The order is the order of preference: the bare name is tried before ".com", and ".com" before
// ".exe".
std::vector<std::string> candidates(std::string_view name) {
  std::string n(name);
  if (has_extension(name)) return {n};
  return {n, n + ".com", n + ".exe"};
}
}  // namespace

std::string find_program(std::string_view dos_name) {
  if (dos_name.empty()) return std::string();
  // A bare internal command name is reported as not found even if a program of that name exists;
  // with a directory part it skips this check.
  if (!has_directory_part(dos_name) && is_internal_command(dos_name)) {
    set_dos_error(dos_file_not_found);
    return std::string();
  }
  // Failed attempts on the way to a match may change the DOS error, so a successful search puts
  // the caller's value back.
  int saved = dos_error();
  std::vector<std::string> names = candidates(dos_name);
  std::string found;
  if (has_directory_part(dos_name)) {
    for (const auto& c : names)
      if (!(found = resolve_program_file(c)).empty()) break;
  } else {
    found = program_on_path(names);
  }
  set_dos_error(found.empty() ? dos_file_not_found : saved);
  return found;
}

int start_program(const std::vector<std::string>& words, StartResult& result) {
  // This check must precede the search, which reads words[0].
  if (words.empty() || words.size() > static_cast<std::size_t>(max_program_words)) {
    result = StartResult::failed;
    set_dos_error(dos_invalid_function);
    return -1;
  }
  std::vector<std::string> argv;
  {
    LookupBatch one_moment;  // the search and the arguments see the disk as it is now
    std::string program = find_program(words[0]);
    if (program.empty()) {
      result = StartResult::not_found;
      set_dos_error(dos_file_not_found);
      return -1;
    }
    // The child's argv[0] is the path that was found, not the word that was typed.
    argv.push_back(program);
    for (std::size_t k = 1; k < words.size(); ++k) argv.push_back(host_argument(words[k]));
  }
  const std::string& program = argv[0];
  ChildGuard guard;
  int start_errno = 0;
  pid_t pid = spawn_child(program, argv, ChildIo{}, nullptr, start_errno);
  if (pid < 0) {
    result = StartResult::failed;
    set_dos_error_from_errno(start_errno);
    return -1;
  }
  // This says only that the child was spawned; how it ended is in the returned status.
  result = StartResult::started;
  return wait_child(pid);
}

}  // namespace platform
