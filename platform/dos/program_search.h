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

// The first of the candidate names (the program name, then its other forms) that is a program
// in the current directory or in one of PATH's, searched in that order by the ".exe"/".com"
// rule; empty when none is. Each directory is read once for all of them, a name it does not
// hold costs no call of the host, and a program of the current directory is reported by its
// full host path, as the path layer names it.
std::string program_on_path(const std::vector<std::string>& names);

}  // namespace platform
