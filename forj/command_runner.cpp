/*
 * Takes the stored commands of a name one by one through expansion, prefixes, echo and start. A
 * command goes to the program in SHELL when that macro is set; otherwise it is started directly,
 * with the interpreter as fallback when the program is not found. Each route yields an exit status
 * or -1, and run_rule_commands turns that into going on or ending the run.
 */
#include "forj/command_runner.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "forj/diagnostics.h"
#include "forj/expand.h"
#include "platform/command/program_arguments.h"

namespace forj {

namespace {

bool only_white(std::string_view text) {
  for (char c : text)
    if (!is_white(c)) return false;
  return true;
}

// With SHELL set, each command goes to that program: its words, then "-c" and the command.
int run_via_shell(Make& make, std::string_view shell, const std::string& text) {
  std::vector<std::string> words = platform::split_arguments(shell);
  words.emplace_back("-c");
  words.push_back(text);
  std::fflush(stdout);
  ProgramStart start = make.host->start_program(words);
  return start.kind == ProgramStart::ran ? start.status : -1;
}

}  // namespace

void run_rule_commands(Make& make, Name* name, RuleLine* line) {
  const Options& o = make.options;
  for (Command* command = line->commands; command; command = command->next) {
    // The stored text came from one makefile line, so it fits; the copy is bounded anyway.
    std::size_t length = std::min(command->text.size(), line_buffer_size - 1);
    std::memcpy(make.line.data(), command->text.data(), length);
    make.line[length] = '\0';
    // Expansion precedes the prefix scan, so a '@' or '-' that comes from a macro counts too.
    expand_line(make, make.line);

    bool silent = o.opt_silent;
    bool ignore = o.opt_ignore;
    char* text = make.line.data();
    while (*text == '@' || *text == '-') {
      if (*text == '@') silent = true;
      if (*text == '-') ignore = true;
      ++text;
    }
    // When commands are only shown, not run, '@' must not hide them.
    if (!o.opt_execute) silent = false;
    // Nothing left once the prefixes are gone: nothing to show, nothing to run.
    if (only_white(text)) continue;

    for (char* p = text; *p; ++p) {
      // An inner line end is echoed as backslash and newline but run as a blank: "cc a.c",
      // newline, "-o a" runs as "cc a.c -o a".
      if (*p == '\n' && p[1] != '\0') {
        *p = ' ';
        if (!silent) std::fputs("\\\n", stdout);
      } else if (!silent) {
        std::fputc(*p, stdout);
      }
    }
    if (!silent) std::fputc('\n', stdout);
    if (!o.opt_execute) continue;

    std::string run(text);
    std::string_view shell = make.macros.macro_value("SHELL");
    int status = shell.empty() ? run_command(make, run) : run_via_shell(make, shell, run);
    if (status == 0) continue;
    // A '-' prefix forgives only a nonzero exit status; a command that could not be started ends
    // the run regardless.
    if (status == -1) fatal("could not execute `%s'", run.c_str());

    std::printf("%s: error code %d", program_name, status);
    if (ignore) {
      std::printf(" (ignored)\n");
      continue;
    }
    std::printf("\n");
    // A half-written target could pass as up to date in the next run, so it is removed unless
    // marked precious.
    if (!name->has(name_flag::precious) && make.host->remove_file(name->text))
      std::printf("%s: `%s' removed.\n", program_name, name->text.c_str());
    std::fflush(stdout);
    throw Stop{status};
  }
}

void run_all_commands(Make& make, Name* name) {
  for (RuleLine* line = name->rule_lines; line; line = line->next) run_rule_commands(make, name, line);
}

int run_command(Make& make, const std::string& text) {
  std::vector<std::string> words = platform::split_arguments(text);
  if (words.size() > most_words) return -1;
  if (words.empty()) return 0;

  // The buffered echo goes out first, or the program's own output could appear ahead of it.
  std::fflush(stdout);
  ProgramStart start = make.host->start_program(words);
  switch (start.kind) {
    case ProgramStart::ran:
      return start.status;
    case ProgramStart::not_found:
      // The interpreter gets the whole text, not the split words, and parses it itself.
      return run_via_interpreter(make, text);
    case ProgramStart::failed:
      break;
  }
  return -1;
}

int run_via_interpreter(Make& make, const std::string& text) {
  std::fflush(stdout);
  return make.host->run_interpreter(text);
}

}  // namespace forj
