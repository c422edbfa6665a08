// NET USE: drive letters for directories shared on the network, kept in the environment
// so that the programs started afterwards see them.
#include <sys/stat.h>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/command/builtin_command.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_text.h"

extern char** environ;

namespace platform {

namespace {
bool drive_word(const std::string& word, char& letter) {
  // The cast is needed because isalpha is undefined for negative char values. letter is written
  // only on success: "f:" gives 'F'.
  if (word.size() != 2 || word[1] != ':' || !std::isalpha(static_cast<unsigned char>(word[0]))) return false;
  letter = upper_char(word[0]);
  return true;
}

// "\\server\share\dir" split into its names; false when it is not such a path or
// names "." or "..", which would lead out of the share.
bool unc_parts(const std::string& word, std::vector<std::string>& parts) {
  if (word.size() < 3 || !is_separator(word[0]) || !is_separator(word[1])) return false;
  std::size_t i = 2;
  while (i < word.size()) {
    std::size_t j = i;
    while (j < word.size() && !is_separator(word[j])) ++j;
    std::string part = word.substr(i, j - i);
    if (part.empty()) {
      if (j == word.size() - 1 && j + 1 == word.size()) break;  // one trailing separator
      return false;
    }
    if (part == "." || part == "..") return false;
    parts.push_back(part);
    i = j + 1;
  }
  // A server and a share are the least that is accepted, so "\\srv" alone fails. On failure parts
  // may already hold some names.
  return parts.size() >= 2;
}

const char syntax_text[] =
    "The syntax of this command is:\n\n"
    "NET USE [devicename] [\\\\computername\\sharename[\\path]] [/DELETE]\n";

int syntax_error(const BuiltinCall& call) {
  write_text(call.err, syntax_text);
  return 1;
}

int list_connections(const BuiltinCall& call) {
  std::string text =
      "Local     Remote\n-------------------------------------------------------------------------------\n";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // net_use_command refuses to connect C, so it gets no line here.
    if (letter == 'C') continue;
    const char* v = std::getenv(drive_variable(letter).c_str());
    if (v && *v) text += std::string(1, letter) + ":        " + v + "\n";
  }
  text += "The command completed successfully.\n";
  write_text(call.out, text);
  return 0;
}
}  // namespace

// Checks the words first, then the drive's variable, then the path, and changes the environment
// only after all checks have passed, so a refused call leaves it as it was. Syntax errors return
// 1, the other failures 2.
int net_use_command(const BuiltinCall& call) {
  const auto& w = call.words;
  if (w.size() < 2 || !same_ignoring_case(w[1], "use")) return syntax_error(call);
  if (w.size() == 2) return list_connections(call);
  char letter;
  if (!drive_word(w[2], letter)) return syntax_error(call);
  std::string variable = drive_variable(letter);
  bool remove = false;
  std::string remote;
  for (std::size_t k = 3; k < w.size(); ++k) {
    // Tested before the rule for other switches, which would otherwise pass over "/delete". A
    // second path that begins with two backslashes fits no case and ends as a syntax error.
    if (is_switch(w[k], 'd', "delete")) remove = true;
    else if (is_separator(w[k][0]) && w[k].size() > 1 && is_separator(w[k][1]) && remote.empty())
      remote = w[k];
    else if (!w[k].empty() && w[k][0] == '/') continue;  // other switches change nothing here
    else return syntax_error(call);
  }
  // Exactly one of /DELETE and a path must be given. With neither, both sides are false; with
  // both, both are true; either way they are equal and the call is refused.
  if (remove == !remote.empty()) return syntax_error(call);

  const char* mapped = std::getenv(variable.c_str());
  // An empty value counts as not connected, as it does in the listing.
  bool is_mapped = mapped && *mapped;
  if (remove) {
    if (!is_mapped) {
      write_text(call.err,
                 "The network connection could not be found.\n\n"
                 "More help is available by typing NET HELPMSG 2250.\n");
      return 2;
    }
    ::unsetenv(variable.c_str());
    write_text(call.out, std::string(1, letter) + ": was deleted successfully.\n");
    return 0;
  }
  if (letter == 'C' || is_mapped) {
    write_text(call.err, "System error 85 has occurred.\n\nThe local device name is already in use.\n");
    return 2;
  }
  std::vector<std::string> parts;
  // parts serves only this check; the path itself is resolved from remote.
  if (!unc_parts(remote, parts)) {
    write_text(call.err, "System error 67 has occurred.\n\nThe network name cannot be found.\n");
    return 2;
  }
  std::string host;
  struct stat st;
  // The variable receives the host directory, so that must exist now, and the listing later shows
  // this host path, not the \\server\share name.
  if (!resolve_path(remote, host) || ::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    write_text(call.err, "System error 53 has occurred.\n\nThe network path was not found.\n");
    return 2;
  }
  ::setenv(variable.c_str(), host.c_str(), 1);
  write_text(call.out, "The command completed successfully.\n");
  return 0;
}

}  // namespace platform
