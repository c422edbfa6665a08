// The program rule of the DOS path layer: which host file a DOS program name stands for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host file a DOS program name stands for, following the ".exe"/".com" rule of file_exists;
// empty when there is none.
std::string resolve_program_file(std::string_view dos_path);

// The same for a program name (no directory part) inside a host directory, such as one of
// PATH's, which needs no translation from DOS form.
std::string resolve_program_in(const std::string& host_directory, std::string_view name);

// The first of the candidate names that is a program in the directory, by the ".exe"/".com"
// rule; empty when none is. The directory is read once for all of them, and a name it does
// not hold costs no call of the host. "." is the current directory, reported by its full
// host path, as the path layer names it.
std::string program_in_directory(const std::string& dir, const std::vector<std::string>& names);

}  // namespace platform
