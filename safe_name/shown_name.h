// How a name from a stranger's mail is written where a terminal may show it: no byte of it
// reaches the terminal as a control code.
#pragma once

#include <string>
#include <string_view>

namespace safe_name {

// The name with each C0 byte and DEL as ^X (^@ to ^_, ^?) and each byte from 0x80 up as
// \xNN (two upper-case hex digits); every other byte as it is.
std::string shown_name(std::string_view name);

}  // namespace safe_name
