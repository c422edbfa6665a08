// The command interpreter, and the direct start of programs with the DOS program search.
//
// run_command_line runs one DOS command line and returns its exit status:
//   - redirection: "> file", ">> file", "< file", with the devices NUL, PRN and CON (any
//     case, optional colon); PRN is a pipe to the printer command (KVHOST_PRINTER, else
//     lpr or lp found on PATH);
//   - the internal commands CLS, TYPE, DEL/ERASE, COPY, REN/RENAME, ECHO, EXIT,
//     COMMAND (the user's interactive shell, $SHELL or /bin/sh, with the PROMPT
//     variable translated for it; "command /c line" runs the line), NET USE, REM,
//     CD/CHDIR, MD/MKDIR, RD/RMDIR, SET, PATH (these two for the line only, line_state.h),
//     IF [NOT] EXIST/ERRORLEVEL/== and PAUSE;
//   - otherwise the program search of DOS (below), the arguments that are DOS paths with
//     a drive letter turned into host paths;
//   - a line whose first word is neither gives "Bad command or file name" and status 1;
//     only a line that holds a pipe goes whole, exactly as given, to /bin/sh -c.
// The internal commands take words separated by blanks, double quotes holding a word with
// blanks together (ECHO and IF see the quotes as written); a started program gets its words
// by the C start-up rule of program_arguments.h.
// The terminal is handed back around the run, and while a child runs the interrupt keys
// go to the child and the caller ignores them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Runs a command line and returns the exit status of what it ran: a program's own status
// (128 + the signal number when a signal ended it, 127 when it was found but could not be
// started); for the internal commands 0 when they worked and 1 when not (NET USE: 2 for a
// network failure, as DOS's redirector gives it; EXIT n: n; IF: what its command gave,
// else 0); with a printer that fails,
// the printer command's status (whatever the command's own, which may have failed only
// because the printer quit first); -1 when /bin/sh cannot be started.
// The internal commands write their messages on the standard error output.
int run_command_line(std::string_view line);

// The DOS program search: a name with a drive or a directory part is looked up only
// there; any other name first in the current directory, then in each directory of PATH.
// A name with an extension is tried as written, a name without one as it is, then with
// ".com", then with ".exe"; "name.exe" and "name.com" also find the host executable
// "name". The name of an internal command (with or without ".com" or ".exe") is never
// searched for: the host's echo is not ECHO. Returns the host path, or empty when no
// such program exists.
std::string find_program(std::string_view dos_name);

// True for the name of one of the internal commands above, in any case, also with ".com"
// or ".exe" after it.
bool is_internal_command(std::string_view name);

enum class StartResult { started, not_found, failed };

// Starts a program directly with the words as its arguments (words[0] names it, through
// find_program; at most 48 words) and waits for it. Arguments that are DOS paths with a
// drive letter are passed in host form; nothing else is interpreted. Returns the exit
// status (128 + signal number for a child ended by a signal) with result started;
// -1 with not_found when no program of that name exists, -1 with failed when it exists
// but cannot be started (too many words included).
int start_program(const std::vector<std::string>& words, StartResult& result);

constexpr int max_program_words = 48;

// The DOS switch character (the character that begins an option, '/' by default). The
// internal commands recognise their switches by it.
char get_switch_char();
void set_switch_char(char c);

// The printer command that receives PRN: KVHOST_PRINTER, else "lpr" or "lp" found on
// PATH; empty when there is none.
std::string printer_command();

}  // namespace platform
