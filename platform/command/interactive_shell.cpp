// COMMAND: the user's interactive host shell, showing the PROMPT hint; "command /c line"
// runs one line with this command's redirections.
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command/builtin_command.h"
#include "platform/command/child_process.h"
#include "platform/command/command.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_path_detail.h"
#include "platform/dos/dos_text.h"
#include "platform/dos/file_descriptor.h"

extern char** environ;

namespace platform {

namespace {

// The PROMPT hint for the host shell. The shells expand their prompt (parameters, commands
// in $(...) and `...`) each time they show it, so no character of PROMPT's literal text may
// reach that expansion: for sh the characters that start one are left out; for bash the
// literal text is kept in variables, whose values are shown as they are and never expanded
// again, and only the directory and bash's own escapes stand in the prompt itself.
struct ShellPrompt {
  std::string sh;                     // PS1 for a POSIX shell
  std::string bash;                   // PS1 for bash, naming the variables below
  std::vector<std::string> literals;  // values of __kv_prompt_0, __kv_prompt_1, ...
};

std::string single_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Shell code that prints the current directory in DOS form, as the rest of this layer
// reports it: the directory the shell starts in exactly (aliases included), any other by
// its drive (the deepest mapped one that holds it, else C:) and backslashes. It runs in a
// command substitution of the prompt, so its output is never expanded again.
std::string dos_directory_code() {
  std::string code;
  const std::string start = path_detail::host_cwd();
  if (!start.empty())
    code += "if [ \"$PWD\" = " + single_quoted(start) + " ]; then printf '%s' " +
            single_quoted(dos_form(start)) + "; else ";
  std::vector<path_detail::MappedDrive> drives = path_detail::mapped_drives();
  std::sort(drives.begin(), drives.end(),
            [](const path_detail::MappedDrive& a, const path_detail::MappedDrive& b) {
              return a.root.size() > b.root.size();
            });
  code += "case \"$PWD/\" in ";
  for (const auto& d : drives) {
    if (d.root == "/") continue;
    code +=
        single_quoted(d.root) + "/*) __kv_d=" + d.letter + " __kv_r=${PWD#" + single_quoted(d.root) + "};; ";
  }
  code +=
      "*) __kv_d=C __kv_r=$PWD;; esac; printf '%s:' \"$__kv_d\"; "
      "printf '%s\\n' \"${__kv_r:-/}\" | tr / '\\\\'";
  if (!start.empty()) code += "; fi";
  return code;
}

ShellPrompt shell_prompt(std::string_view prompt) {
  ShellPrompt out;
  std::string literal;
  auto flush_literal = [&] {
    if (literal.empty()) return;
    out.bash += "${__kv_prompt_" + std::to_string(out.literals.size()) + "}";
    out.literals.push_back(std::move(literal));
    literal.clear();
  };
  auto text = [&](char c) {
    literal.push_back(c);
    if (c != '\\' && c != '$' && c != '`') out.sh.push_back(c);
  };
  auto bash_only = [&](const char* escape) {
    flush_literal();
    out.bash += escape;
  };
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    char c = prompt[i];
    if (c != '$' || i + 1 == prompt.size()) {
      text(c);
      continue;
    }
    switch (upper_char(prompt[++i])) {
      case 'P':  // the shell works it out at each prompt
        flush_literal();
        out.bash += "$(__kv_dos_directory)";
        out.sh += "$(" + dos_directory_code() + ")";
        break;
      case 'G':
        text('>');
        break;
      case 'L':
        text('<');
        break;
      case 'B':
        text('|');
        break;
      case 'Q':
        text('=');
        break;
      case '$':
        text('$');
        break;
      case 'N':
        text(current_drive());
        break;
      case '_':
        text('\n');
        break;
      case 'E':
        text('\x1b');
        break;
      case 'T':
        bash_only("\\t");
        break;
      case 'D':
        bash_only("\\d");
        break;
      default:
        break;
    }
  }
  flush_literal();
  return out;
}

int interactive_shell(const BuiltinCall& call) {
  const char* shell_env = std::getenv("SHELL");
  std::string shell = shell_env && *shell_env ? shell_env : "/bin/sh";
  bool bash = base_of(shell) == "bash";
  const char* prompt = std::getenv("PROMPT");
  std::vector<std::string> env_strings;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "PS1=", 4) != 0) env_strings.emplace_back(*e);
  ShellPrompt ps1 = prompt ? shell_prompt(prompt) : ShellPrompt{};
  // The POSIX form is safe in every shell; bash gets its own form from its start-up file.
  if (prompt) env_strings.push_back("PS1=" + ps1.sh);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv = {shell, "-i"};
  std::string rcfile;
  if (bash && prompt) {
    // bash sets its prompt in the user's start-up file; set the hint after it.
    char name[] = "/tmp/kvshell.XXXXXX";
    FileDescriptor file(::mkstemp(name));
    if (file.is_open()) {
      rcfile = name;
      std::string script = "[ -f ~/.bashrc ] && . ~/.bashrc\n";
      for (std::size_t k = 0; k < ps1.literals.size(); ++k)
        script += "__kv_prompt_" + std::to_string(k) + "=" + single_quoted(ps1.literals[k]) + "\n";
      script += "__kv_dos_directory() { " + dos_directory_code() + "; }\n";
      script += "shopt -s promptvars\nPS1=" + single_quoted(ps1.bash) + "\n";
      write_text(file.get(), script);
      file.reset();
      argv = {shell, "--rcfile", rcfile, "-i"};
    }
  }
  int start_errno = 0;
  pid_t pid = spawn_child(shell, argv, ChildIo{call.in, call.out}, envp.data(), start_errno);
  int status = 1;
  if (pid < 0)
    write_text(call.err, "Cannot start the shell " + shell + ": " + std::strerror(start_errno) + "\n");
  else status = wait_child(pid);
  if (!rcfile.empty()) ::unlink(rcfile.c_str());
  return status;
}

}  // namespace

int command_command(const BuiltinCall& call) {
  if (call.words.size() >= 2 && is_switch(call.words[1], 'c')) {
    std::size_t at = call.tail.find(call.words[1]);
    std::string rest = at == std::string::npos ? std::string() : call.tail.substr(at + call.words[1].size());
    // The line runs with this command's redirections as its standard input and output.
    std::fflush(nullptr);
    FileDescriptor saved_in(call.in != 0 ? ::dup(0) : -1), saved_out(call.out != 1 ? ::dup(1) : -1);
    if (saved_in.is_open()) ::dup2(call.in, 0);
    if (saved_out.is_open()) ::dup2(call.out, 1);
    int status = run_command_line(rest);
    std::fflush(nullptr);
    if (saved_in.is_open()) ::dup2(saved_in.get(), 0);
    if (saved_out.is_open()) ::dup2(saved_out.get(), 1);
    return status;
  }
  return interactive_shell(call);
}

}  // namespace platform
