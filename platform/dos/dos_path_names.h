// DOS names of host directory entries: the 8.3 rule and the aliases (see dos_path.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True for a name DOS accepts as one path component: one to eight characters, optionally
// a dot and one to three more, none of them a blank, a control code or one of
// . " / \ [ ] : | < > + = ; , * ?  (the dot only as the separator).
bool is_valid_dos_name(std::string_view name);

// The DOS 8.3 name under which a host directory entry is listed: the name itself when it
// is a valid DOS name, else its alias among the names of that directory.
std::string dos_name_in(const std::string& host_directory, const std::string& host_name);

// The DOS names of all the entries of one host directory, in the order given: each name
// itself when it is a valid DOS name, else its alias. Of valid names that differ only in
// case, the first in byte order keeps itself and the others get aliases. Aliases depend on
// the whole directory, so they are always worked out from the full list of its names.
std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names);

}  // namespace platform
