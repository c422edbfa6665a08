// What an internal command of the command interpreter receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct BuiltinCall {
  std::vector<std::string> words;  // words[0] is the command's name
  std::string tail;                // the text after the name, redirections removed
  bool blank_line = false;         // ECHO written "echo." (a blank line when nothing follows)
  int in = 0;                      // standard input and output after redirection
  int out = 1;
  int err = 2;
  bool out_is_printer = false;  // the output goes to PRN
};

// Writes text to a descriptor, all of it. False when it could not (a full disk, a closed pipe).
bool write_text(int fd, std::string_view text);

// True for a word that is a switch with the given letter ("/d", "/D", "/delete" when
// the letter is 'd' and long is the full word "delete").
bool is_switch(const std::string& word, char letter, std::string_view long_form = {});

// Says on the error output that the output could not be written (the reason from errno)
// and returns the failure status 1.
int write_failed(const BuiltinCall& call);

// Says "Syntax error" on the error output and returns 1.
int dos_syntax_error(const BuiltinCall& call);

// The internal commands kept in files of their own; each returns 0 when it worked.
int type_command(const BuiltinCall& call);
int del_command(const BuiltinCall& call);
int copy_command(const BuiltinCall& call);
int ren_command(const BuiltinCall& call);
int command_command(const BuiltinCall& call);
int net_use_command(const BuiltinCall& call);
int cd_command(const BuiltinCall& call);
int md_command(const BuiltinCall& call);
int rd_command(const BuiltinCall& call);
int set_command(const BuiltinCall& call);
int path_command(const BuiltinCall& call);
// IF gets the rest of its line as written in tail, redirections and all; the status of the
// command it ran, else 0.
int if_command(const BuiltinCall& call);

}  // namespace platform
