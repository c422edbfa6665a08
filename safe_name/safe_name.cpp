/*
 * Decides whether a name may be written through a chain of checks that stops at the first failure
 * and leaves its reason in the verdict. The form of the name comes first, then the protected
 * names, and only then is the name resolved to a host path. The protected names are checked again
 * on the last part of that path, and lstat tells what already stands there. Only a name that
 * passes the whole chain gets safe set and a host path.
 */
#include "safe_name/safe_name.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"

namespace safe_name {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower takes EOF or a value that fits unsigned char, so a char that may be negative is cast
  // first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool is_package_name(std::string_view name) {
  const std::string text = lower(name);
  const std::size_t dot = text.find('.');
  // Without a dot, substr(0, npos) is the whole text: "makefile" is its own base. With several,
  // the first dot splits.
  const std::string base = text.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : text.substr(dot + 1);

  static const char* const files[] = {"korvel_.tmp",  "korvel_.bin",  "filter_.tmp",
                                      "kvupdate.cfg", "kvupdate.mak", "makefile"};
  for (const char* file : files)
    if (text == file) return true;
  // Programs the client and forj start by name, found with any extension or none; the
  // client itself is korvel, and all its files are korvel.*.
  static const char* const programs[] = {"korvel",   "kvfilter", "kvupdate", "forj",
                                         "uuencode", "uudecode", "kwi",      "command"};
  for (const char* program : programs)
    if (base == program) return true;
  if (ext == "exe" || ext == "com" || ext == "bat") return true;
  if (base.rfind("kv_", 0) == 0 && ext == "hlp") return true;
  return false;
}

Verdict check_output_name(std::string_view name) {
  Verdict verdict;
  if (name.empty()) {
    verdict.reason = "no file name";
    return verdict;
  }
  if (name.find_first_of(":\\/") != std::string_view::npos) {
    verdict.reason = "not a name in the current directory";
    return verdict;
  }
  if (name.front() == '.' || !platform::is_valid_dos_name(name)) {
    verdict.reason = "not a plain DOS 8.3 name";
    return verdict;
  }
  if (is_package_name(name)) {
    verdict.reason = "a name of the package's own files or programs";
    return verdict;
  }
  std::string host;
  // The DOS error is put back whether or not the name resolves, so the check leaves it as the
  // caller had it.
  const int saved = platform::dos_error();
  const bool resolved = platform::resolve_path(name, host);
  platform::set_dos_error(saved);
  if (!resolved) {
    verdict.reason = "not a name in the current directory";
    return verdict;
  }
  // The host file the name stands for: a case-insensitive match or an alias may lead to a
  // host name that is itself protected.
  const std::size_t slash = host.rfind('/');
  const std::string host_name = slash == std::string::npos ? host : host.substr(slash + 1);
  if (is_package_name(host_name)) {
    verdict.reason = "a name of the package's own files or programs";
    return verdict;
  }
  struct stat st;
  // lstat looks at the link itself; stat would report its target, and the S_ISLNK test could not
  // hold.
  if (::lstat(host.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      verdict.reason = "an existing link";
      return verdict;
    }
    if (S_ISDIR(st.st_mode)) {
      verdict.reason = "an existing directory";
      return verdict;
    }
    if (!S_ISREG(st.st_mode)) {
      verdict.reason = "an existing file that is not a plain file";
      return verdict;
    }
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
      verdict.reason = "an existing file with an execute bit";
      return verdict;
    }
  }
  verdict.safe = true;
  verdict.host_path = host;
  return verdict;
}

}  // namespace safe_name
