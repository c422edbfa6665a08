// The small text rules of DOS names and host paths that every part of the host layer
// follows in the same way.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS names compare without regard to case.
inline char upper_char(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
std::string upper(std::string_view text);
bool same_ignoring_case(std::string_view a, std::string_view b);

// Both '\' and '/' separate the components of a DOS path.
inline bool is_separator(char c) { return c == '\\' || c == '/'; }

// True when a DOS name or pattern holds '*' or '?'.
inline bool has_wildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// The directory part of a host path ("." when it has none, "/" for a name in the root)
// and its last component.
std::string parent_of(const std::string& host_path);
std::string base_of(const std::string& host_path);

// The host path with every link and "." or ".." resolved; the path itself when it does
// not exist.
std::string canonical(const std::string& host_path);

// The directories of PATH in their order, an empty entry standing for "."; none when
// PATH is not set.
std::vector<std::string> path_directories();

}  // namespace platform
