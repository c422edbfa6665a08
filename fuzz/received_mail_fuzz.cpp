// What the client takes out of a received message ("korvel.rec"): the sender, the subject
// and a uuencoded block's name from its begin line, on any file contents. Every field stays
// terminated inside its size; the begin line Decode finds is the one the begin-line rule
// gives on the message read as text (the same search uudecode makes), and what the rule and
// shown_name give back holds to their promises.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "client/receive/message_fetch.h"
#include "client/receive/receive_state.h"
#include "client/state/reply_fields.h"
#include "platform/console/keyboard.h"
#include "safe_name/begin_line.h"
#include "safe_name/shown_name.h"

namespace {

constexpr std::string_view opening = "begin 644 ";

template <std::size_t N>
void check_terminated(const char (&field)[N]) {
  if (!std::memchr(field, '\0', N)) std::abort();
}

void check(bool holds) {
  if (!holds) std::abort();
}

bool name_character(char c) { return c > ' ' && c <= '~'; }

// A name the rule gave: 1 to 12 printable characters other than the blank, that the rule
// takes back from its own begin line and that shows as it is.
void check_name(const std::string& name) {
  check(!name.empty() && name.size() <= 12);
  for (char c : name) check(name_character(c));
  check(safe_name::begin_line_name(std::string(opening) + name) == name);
  check(safe_name::begin_line_name(std::string(opening) + name + " \r\n") == name);
  check(safe_name::shown_name(name) == name);
}

// The rule on one line as it stands (NUL bytes included): a name only when the line is the
// opening, the name, then nothing but blanks, carriage returns and line feeds.
void check_rule(std::string_view line) {
  const std::string name = safe_name::begin_line_name(line);
  if (name.empty()) return;
  check_name(name);
  check(line.substr(0, opening.size()) == opening);
  check(line.substr(opening.size(), name.size()) == name);
  for (char c : line.substr(opening.size() + name.size())) check(c == ' ' || c == '\r' || c == '\n');
}

// shown_name never hands the terminal a control byte, DEL or a byte from 0x80 up, keeps
// printable ASCII as it is and writes no byte as more than four.
void check_shown(std::string_view text) {
  const std::string shown = safe_name::shown_name(text);
  check(shown.size() >= text.size() && shown.size() <= 4 * text.size());
  bool printable = true;
  for (char c : text) printable = printable && c >= ' ' && c <= '~';
  if (printable) check(shown == text);
  for (char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    check(byte >= 0x20 && byte < 0x7F);
  }
}

// The message as the text layer reads it (the first Ctrl-Z ends it, CR LF is a line feed),
// cut as both searches cut it (a line feed ends a line, so do begin_line_limit characters),
// each piece taken up to a NUL byte as the C text it is read into: the name of the first
// begin line among the first begin_search_lines pieces, or an empty text.
std::string expected_name(std::string_view data) {
  std::string text;
  for (std::size_t i = 0; i < data.size() && data[i] != '\x1a'; ++i) {
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    text += data[i];
  }
  std::size_t at = 0;
  for (int pieces = 0; pieces < safe_name::begin_search_lines && at < text.size(); ++pieces) {
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(safe_name::begin_line_limit) && at + length < text.size()) {
      if (text[at + length++] == '\n') break;
    }
    std::string piece = text.substr(at, length);
    at += length;
    piece.resize(std::strlen(piece.c_str()));
    std::string name = safe_name::begin_line_name(piece);
    if (!name.empty()) return name;
  }
  return "";
}

void extract(bool forward) {
  reply_fields = {};
  receive_state.binary_name[0] = '\0';
  reply_fields.last_key = forward ? platform::keys::f8 : platform::keys::f2;
  extract_headers();
  check_terminated(reply_fields.reply_address);
  check_terminated(reply_fields.reply_subject);
  check_terminated(receive_state.binary_name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kvfzXXXXXX";
  if (!::mkdtemp(pattern) || ::chdir(pattern) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  std::ofstream("korvel.rec", std::ios::binary | std::ios::trunc)
      .write(contents.data(), static_cast<std::streamsize>(size));

  // A forward sends the message as it came: no block is taken and the key stays.
  extract(true);
  check(receive_state.binary_name[0] == '\0');
  check(reply_fields.last_key == platform::keys::f8);

  // Otherwise Decode takes the first begin line's name and says so in last_key.
  extract(false);
  const std::string expected = expected_name(contents);
  check(receive_state.binary_name == expected);
  check(reply_fields.last_key == (expected.empty() ? platform::keys::f2 : platform::keys::esc));
  if (!expected.empty()) check_name(expected);

  // The rule on every raw line, and on the whole contents as one line.
  check_rule(contents);
  for (std::size_t at = 0; at < size;) {
    std::size_t end = contents.find('\n', at);
    end = end == std::string_view::npos ? size : end + 1;
    check_rule(contents.substr(at, end - at));
    at = end;
  }
  check_shown(contents);
  check_shown(reply_fields.reply_subject);
  return 0;
}
