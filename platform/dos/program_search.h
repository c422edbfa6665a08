// The program rule of the DOS path layer: which host file a DOS program name stands for.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The host file a DOS program name stands for, following the ".exe"/".com" rule of file_exists;
// empty when there is none.
std::string resolve_program_file(std::string_view dos_path);

// The same for a program name (no directory part) inside a host directory, such as one of
// PATH's, which needs no translation from DOS form.
std::string resolve_program_in(const std::string& host_directory, std::string_view name);

}  // namespace platform
