// uudecode [-suc] FILE: decodes the first uuencoded block of FILE (a DOS path) into the
// file its "begin 644 NAME" line names, in the current directory. FILE is usually mail from
// a stranger: the block is the one the client's Decode finds (the begin-line rule of
// safe_name, on the message read as the client reads it), the name must pass the safe-name
// rule, every line must belong to the code and the block must end with "end"; otherwise
// nothing is written and the reason goes to the standard error with a non-zero status, the
// name shown without a control byte. The file is decoded into a temporary file beside it and
// renamed into place only when the block was whole, so a refused block never leaves half a
// file or replaces an existing one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_size_limit.h"
#include "safe_name/begin_line.h"
#include "safe_name/safe_name.h"
#include "safe_name/shown_name.h"
#include "tools/uu/uu_code.h"

namespace {

// Longest line looked at; an encoded line is 62 characters, a longer one is malformed.
constexpr std::size_t line_limit = 4096;

int usage() {
  std::fprintf(stderr, "usage: uudecode [-suc] FILE\n");
  return 2;
}

int refuse(const std::string& what) {
  std::fprintf(stderr, "uudecode: %s\n", what.c_str());
  return 1;
}

// One line up to its line feed, kept to line_limit characters (`cut` when it was longer).
// False at the end of the file with nothing read.
bool next_line(platform::DosFile& file, std::string& line, bool& cut) {
  line.clear();
  cut = false;
  int c;
  bool any = false;
  while ((c = file.get_char()) != platform::dos_eof) {
    any = true;
    if (c == '\n') return true;
    if (line.size() < line_limit) line += static_cast<char>(c);
    else cut = true;
  }
  return any;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The name of the first begin line, read as the client reads the message; empty when there
// is none.
std::string find_begin_line(platform::DosFile& input) {
  for (int lines = 0; lines < safe_name::begin_search_lines; ++lines) {
    char line[safe_name::begin_line_limit + 2] = {};
    if (!input.get_line(line, safe_name::begin_line_limit + 1)) break;
    std::string name = safe_name::begin_line_name(line);
    if (!name.empty()) return name;
  }
  return "";
}

// Decodes the block's lines into fd; an empty text when the block was whole, else why not.
std::string decode_block(platform::DosFile& input, int fd) {
  std::string line, bytes;
  bool cut;
  for (;;) {
    if (!next_line(input, line, cut)) return "the block has no end line";
    if (cut) return "a line of the block is too long";
    bytes.clear();
    uu::LineResult result = uu::decode_line(uu::without_line_end(line), bytes);
    if (result == uu::LineResult::malformed) return "a line of the block is malformed";
    if (!write_all(fd, bytes)) return std::string("write error: ") + std::strerror(errno);
    if (result == uu::LineResult::last) break;
  }
  if (!next_line(input, line, cut)) return "the block has no end line";
  std::string_view end = uu::without_line_end(line);
  while (!end.empty() && (end.back() == ' ' || end.back() == '\t')) end.remove_suffix(1);
  if (end != "end") return "the block has no end line";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  platform::fail_writes_past_file_size_limit();
  int first = 1;
  while (first < argc && argv[first][0] == '-' && argv[first][1] != '\0') {
    if (std::strspn(argv[first] + 1, "suc") != std::strlen(argv[first] + 1)) return usage();
    ++first;
  }
  if (argc - first != 1) return usage();
  const std::string file = argv[first];

  platform::DosFile input;
  if (!input.open(file, platform::FileMode::read, platform::FileKind::text))
    return refuse(file + ": cannot be opened (" + platform::dos_error_text(platform::dos_error()) + ")");

  const std::string name = find_begin_line(input);
  if (name.empty()) return refuse(file + ": no uuencoded block");
  const std::string shown = safe_name::shown_name(name);

  safe_name::Verdict verdict = safe_name::check_output_name(name);
  if (!verdict.safe) return refuse(shown + ": refused, " + verdict.reason);

  std::string directory = verdict.host_path;
  const std::size_t slash = directory.rfind('/');
  directory = slash == std::string::npos ? "." : directory.substr(0, slash == 0 ? 1 : slash);
  std::string temp = directory + "/uud_XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return refuse(shown + ": cannot be written (" + std::strerror(errno) + ")");
  // What it writes never gets an execute bit, whatever the block's mode said.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0644 & ~mask);

  std::string fault = decode_block(input, fd);
  if (::close(fd) != 0 && fault.empty()) fault = std::string("write error: ") + std::strerror(errno);
  if (fault.empty()) {
    // Checked again just before the file takes the name: the rename replaces a link laid
    // there meanwhile instead of writing through it.
    verdict = safe_name::check_output_name(name);
    if (!verdict.safe) fault = "refused, " + verdict.reason;
    else if (::rename(temp.c_str(), verdict.host_path.c_str()) != 0)
      fault = std::string("cannot be written (") + std::strerror(errno) + ")";
  }
  if (!fault.empty()) {
    ::unlink(temp.c_str());
    return refuse(shown + ": " + fault);
  }
  return 0;
}
