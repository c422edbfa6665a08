// The uuencoded form: lines of a length character and groups of four characters, each
// standing for six bits plus 32; zero is written as '`' and read as '`' or a blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace uu {

constexpr std::size_t line_bytes = 45;  // bytes one encoded line carries

// One encoded line of up to 45 bytes, with its line feed.
std::string encode_line(const std::uint8_t* data, std::size_t count);

enum class LineResult { data, last, malformed };

// Decodes one line (without its line end) and appends its bytes to `out`. `last` for the
// line of length zero that closes the data ('`', a blank, or nothing left of them). A line
// may be shorter than its length says, as mail that lost its trailing blanks is: the
// missing characters count as zero. A character outside the code's range makes the line
// malformed; valid characters past the ones the length needs are passed over.
LineResult decode_line(std::string_view line, std::string& out);

// The line without the carriage returns in front of its line feed (CR LF, and CR CR LF of
// mail that came with CR LF and was stored in text mode).
std::string_view without_line_end(std::string_view line);

}  // namespace uu
