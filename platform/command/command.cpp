// The interpreter itself: one line cut into words and redirections, then an internal
// command, a program found by the DOS search, or (for a pipe) the host shell.
#include "platform/command/command.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/command/builtin_command.h"
#include "platform/command/child_process.h"
#include "platform/command/command_line.h"
#include "platform/command/line_state.h"
#include "platform/command/program_arguments.h"
#include "platform/command/redirection.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_text.h"

namespace platform {

namespace {

struct InterpreterState {
  char switch_char = '/';
};
InterpreterState interpreter;

int cls_command(const BuiltinCall& call) {
  if (::isatty(call.out)) write_text(call.out, "\x1b[H\x1b[2J");
  return 0;
}

int echo_command(const BuiltinCall& call) {
  std::string t = upper(call.tail);
  bool written = true;
  if (call.tail.empty() && !call.blank_line) {
    written = write_text(call.out, "ECHO is on\n");
  } else if (t != "ON" && t != "OFF") {
    written = write_text(call.out, call.tail + "\n");
  }
  return written ? 0 : write_failed(call);
}

int exit_command(const BuiltinCall& call) {
  if (call.words.size() > 1) {
    char* end = nullptr;
    long v = std::strtol(call.words[1].c_str(), &end, 10);
    if (end && *end == '\0') return static_cast<int>(v & 0xFF);
  }
  return 0;
}

// The rest of the line, redirections included, is a remark.
int rem_command(const BuiltinCall&) { return 0; }

int pause_command(const BuiltinCall& call) {
  if (!write_text(call.out, "Press any key to continue . . .")) return write_failed(call);
  char key = 0;
  ssize_t n;
  do { n = ::read(call.in, &key, 1); } while (n < 0 && errno == EINTR);
  // The end of the input goes on, as a key would.
  return write_text(call.out, "\n") ? 0 : write_failed(call);
}

using Builtin = int (*)(const BuiltinCall&);

struct BuiltinEntry {
  const char* name;
  Builtin run;
  bool whole_line = false;  // takes the rest of its line as written, before redirections are found
};

const BuiltinEntry* builtin_named(std::string_view name) {
  static const BuiltinEntry table[] = {
      {"CLS", cls_command},         {"TYPE", type_command},   {"DEL", del_command},
      {"ERASE", del_command},       {"COPY", copy_command},   {"REN", ren_command},
      {"RENAME", ren_command},      {"ECHO", echo_command},   {"EXIT", exit_command},
      {"COMMAND", command_command}, {"NET", net_use_command}, {"REM", rem_command, true},
      {"CD", cd_command},           {"CHDIR", cd_command},    {"MD", md_command},
      {"MKDIR", md_command},        {"RD", rd_command},       {"RMDIR", rd_command},
      {"SET", set_command},         {"PATH", path_command},   {"IF", if_command, true},
      {"PAUSE", pause_command},
  };
  std::string n = upper(name);
  if (n.size() > 4 && n.ends_with(".COM") && n.substr(0, n.size() - 4) == "COMMAND") n = "COMMAND";
  for (const auto& b : table)
    if (n == b.name) return &b;
  return nullptr;
}

int syntax_incorrect() {
  write_text(2, "The syntax of the command is incorrect.\n");
  return 1;
}

int run_shell(const std::string& line) {
  int start_errno = 0;
  pid_t pid = spawn_child("/bin/sh", {"sh", "-c", line}, ChildIo{}, nullptr, start_errno);
  if (pid < 0) {
    write_text(2, std::string("Cannot start /bin/sh: ") + std::strerror(start_errno) + "\n");
    return -1;
  }
  return wait_child(pid);
}

}  // namespace

bool is_internal_command(std::string_view name) {
  std::string n = upper(name);
  for (const char* program_extension : {".COM", ".EXE"})
    if (n.ends_with(program_extension)) n.resize(n.size() - 4);
  return builtin_named(n) != nullptr;
}

bool write_text(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

int dos_syntax_error(const BuiltinCall& call) {
  write_text(call.err, "Syntax error\n");
  return 1;
}

int write_failed(const BuiltinCall& call) {
  write_text(call.err, std::string(dos_error_text(set_dos_error_from_errno(errno))) + " writing output\n");
  return 1;
}

bool is_switch(const std::string& word, char letter, std::string_view long_form) {
  if (word.size() < 2 || word[0] != interpreter.switch_char) return false;
  std::string rest = upper(word.substr(1));
  return (rest.size() == 1 && rest[0] == upper_char(letter)) ||
         (!long_form.empty() && rest == upper(long_form));
}

char get_switch_char() { return interpreter.switch_char; }

void set_switch_char(char c) { interpreter.switch_char = c; }

int run_command_line(std::string_view text) {
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  if (start == line.size()) return 0;
  line.erase(0, start);

  LineState line_state;
  ChildGuard guard;
  std::size_t name_end = 0;
  while (name_end < line.size() && !is_blank(line[name_end])) ++name_end;
  if (const BuiltinEntry* whole = builtin_named(line.substr(0, name_end)); whole && whole->whole_line) {
    BuiltinCall call;
    call.words = {line.substr(0, name_end)};
    call.tail = tail_after_name(line, name_end);
    return whole->run(call);
  }

  ParsedLine p = parse_command_line(line);
  if (p.pipe) return run_shell(line);
  if (p.bad) return syntax_incorrect();
  if (p.words.empty()) {
    OpenedIo io;
    return open_redirections(p, io, 2) ? io.finish() : 1;
  }

  // "echo." and "echo:" are ECHO with what follows the dot; "echo." alone is a blank line.
  std::string name = p.words[0];
  bool echo_dot = upper(name).starts_with("ECHO") && name.size() > 4 && (name[4] == '.' || name[4] == ':');
  if (const BuiltinEntry* entry = builtin_named(echo_dot ? "ECHO" : name)) {
    if (p.unclosed_quote) return syntax_incorrect();
    OpenedIo io;
    if (!open_redirections(p, io, 2)) return 1;
    BuiltinCall call;
    call.words = p.words;
    call.tail = tail_after_name(p.stripped, echo_dot ? 4 : name.size());
    call.blank_line = echo_dot;
    call.in = io.in >= 0 ? io.in : 0;
    call.out = io.out >= 0 ? io.out : 1;
    call.out_is_printer = io.out >= 0 && io.out_is_printer;
    int status = entry->run(call);
    int printer_status = io.finish();
    // Output that finds the printer already gone fails because of the printer.
    return printer_status != 0 ? printer_status : status;
  }

  // The program cuts its own words from the line, quotes and all.
  std::vector<std::string> words = split_arguments(p.stripped);
  std::vector<std::string> argv;
  {
    LookupBatch one_moment;  // the search and the arguments see the disk as it is now
    std::string program = words.empty() ? std::string() : find_program(words[0]);
    if (program.empty()) {
      // Never handed to the host shell: a file name may hold characters the shell acts on.
      write_text(2, "Bad command or file name\n");
      return 1;
    }
    argv.push_back(program);
    for (std::size_t k = 1; k < words.size(); ++k) argv.push_back(host_argument(words[k]));
  }
  const std::string& program = argv[0];
  OpenedIo io;
  if (!open_redirections(p, io, 2)) return 1;
  int start_errno = 0;
  pid_t pid = spawn_child(program, argv, ChildIo{io.in, io.out}, nullptr, start_errno);
  if (pid < 0) {
    write_text(2, "Cannot start " + words[0] + ": " + std::strerror(start_errno) + "\n");
    return 127;
  }
  // The program's end closes its side of a printer pipe; ours goes in finish().
  int status = wait_child(pid);
  note_program_status(status);
  int printer_status = io.finish();
  return printer_status != 0 ? printer_status : status;
}

}  // namespace platform