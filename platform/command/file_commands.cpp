// The file commands of the interpreter: TYPE, DEL/ERASE, COPY and REN/RENAME.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/command/builtin_command.h"
#include "platform/command/command.h"
#include "platform/command/command_line.h"
#include "platform/dos/dir_search.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_text.h"
#include "platform/dos/file_descriptor.h"

namespace platform {

namespace {

// Words that start with the switch character are left out, so switches have no effect on the
// commands that use this list. An empty word is kept and counts as an argument.
std::vector<std::string> plain_arguments(const BuiltinCall& call) {
  std::vector<std::string> args;
  for (std::size_t k = 1; k < call.words.size(); ++k)
    if (call.words[k].empty() || call.words[k][0] != get_switch_char()) args.push_back(call.words[k]);
  return args;
}

// A command that needs a file and got none says so, as DOS does.
bool missing_parameter(const std::vector<std::string>& args, const BuiltinCall& call) {
  if (!args.empty()) return false;
  write_text(call.err, "Required parameter missing\n");
  return true;
}

// Looks only at what follows the last separator or colon, so "*.*" and "C:\SUB\*.*" both count.
// DEL asks before it deletes through such a pattern.
bool all_wild(std::string_view pattern) {
  auto cut = pattern.find_last_of("\\/:");
  std::string_view name = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  return name == "*.*" || name == "????????.???" || name == "*";
}

// The search pattern a command's file argument stands for: a directory means its files.
std::string file_pattern(const std::string& arg) {
  // "A:" becomes "A:*.*" without a backslash, which would name the root instead of the drive's
  // current directory.
  if (arg.size() == 2 && arg[1] == ':') return arg + "*.*";
  if (!arg.empty() && is_separator(arg.back())) return arg + "*.*";
  if (!has_wildcards(arg) && directory_exists(arg)) return arg + "\\*.*";
  return arg;
}

// The whole list is gathered before the caller touches a file, so names that DEL, COPY or REN
// remove, create or change cannot disturb the search or turn up in it again. An empty list means
// that nothing matched.
std::vector<DosFindData> matching_files(const std::string& pattern) {
  std::vector<DosFindData> files;
  DirSearch search;
  DosFindData d;
  for (bool ok = search.find_first(pattern, 0, d); ok; ok = search.find_next(d)) files.push_back(d);
  return files;
}

// A DOS name made from a wildcard template and a source name, as COPY and REN do it.
std::string apply_template(std::string_view pattern, std::string_view name) {
  // Base and extension go through this separately. A '?' takes the source character at its own
  // position, or nothing past the end; a '*' takes the source from its position on and ends the
  // field. "AB*" on "REPORT" gives "ABPORT", and "A?C.*" on "XYZ.TXT" gives "AYC.TXT".
  auto field = [](std::string_view pat, std::string_view src) {
    std::string out;
    for (std::size_t i = 0; i < pat.size(); ++i) {
      if (pat[i] == '*') {
        if (i < src.size()) out += src.substr(i);
        break;
      }
      if (pat[i] == '?') {
        if (i < src.size()) out.push_back(src[i]);
      } else {
        out.push_back(pat[i]);
      }
    }
    return out;
  };
  auto pdot = pattern.find('.');
  auto ndot = name.find('.');
  std::string base = field(pattern.substr(0, pdot), name.substr(0, ndot));
  std::string ext =
      pdot == std::string_view::npos
          ? std::string()
          : field(pattern.substr(pdot + 1), ndot == std::string_view::npos ? "" : name.substr(ndot + 1));
  // Without an extension the dot goes too: "*.*" on "README" gives "README".
  return ext.empty() ? base : base + "." + ext;
}

bool confirm_all(const BuiltinCall& call) {
  write_text(call.out, "All files in directory will be deleted!\nAre you sure (Y/N)?");
  char c = 0, first = 0;
  // Reads one byte at a time, so input after the line end stays there for whoever reads next. Only
  // the first nonblank character counts; an empty line or the end of input leaves it 0, which
  // means no.
  while (::read(call.in, &c, 1) == 1 && c != '\n')
    if (!first && !is_blank(c)) first = c;
  // Enter typed at a terminal has already moved to a new line; piped input or an early end of
  // input has not.
  if (!::isatty(call.in) || c != '\n') write_text(call.out, "\n");
  return first == 'y' || first == 'Y';
}

// Copies one file beside the target and renames it over the target: the target is the
// old file or the whole new one, never half of it. Keeps the source's time, as DOS does.
bool copy_one(const DosFindData& from, const std::string& to, std::string& problem) {
  struct stat src, dst;
  if (::stat(from.host_path.c_str(), &src) != 0) {
    problem = dos_error_text(set_dos_error_from_errno(errno));
    return false;
  }
  if (::stat(to.c_str(), &dst) == 0) {
    // The same device and inode mean the same file, even when it is reached through a link or
    // another spelling.
    if (src.st_dev == dst.st_dev && src.st_ino == dst.st_ino) {
      problem = "File cannot be copied onto itself";
      return false;
    }
    if (S_ISDIR(dst.st_mode)) {
      problem = "Access denied";
      return false;
    }
  }
  // A new name of our own: a name already there (a link laid in the target's directory
  // by someone else) is never written through.
  std::string temporary = parent_of(to) + "/.kvcopy.XXXXXX";
  FileDescriptor in(::open(from.host_path.c_str(), O_RDONLY | O_CLOEXEC));
  // mkostemp writes the real name into temporary, which the rename and unlink below rely on. It
  // runs only once the source is open, so an unreadable source leaves no stray file. The file lies
  // in the target's directory because rename cannot cross file systems.
  FileDescriptor out(in.is_open() ? ::mkostemp(temporary.data(), O_CLOEXEC) : -1);
  const bool created = out.is_open();
  bool ok = in.is_open() && created;
  // Taken at once, before later calls can overwrite the reason an open failed.
  int err = errno;
  if (created) {
    // mkostemp makes the file for its owner only, so the source's mode is applied here, less the
    // umask: 0666 with mask 022 gives 0644. The umask can only be read by setting it, hence the
    // second call that puts it back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out.get(), src.st_mode & 0777 & ~mask);
  }
  static char block[64 * 1024];
  while (ok) {
    ssize_t n = ::read(in.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      err = errno;
      break;
    }
    // write may take fewer bytes than asked, so the rest is offered again from done on.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out.get(), block + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        err = errno;
      } else {
        done += w;
      }
    }
  }
  if (created) {
    // Set after the last write, which would change the modification time, and before the rename,
    // so the target appears with its final times.
    struct timespec times[2] = {src.st_atim, src.st_mtim};
    ::futimens(out.get(), times);
    // Closing can report a write error that was held back, so it has to succeed before the rename.
    // An earlier error keeps its own code.
    if (!out.close() && ok) {
      ok = false;
      err = errno;
    }
  }
  in.reset();
  if (ok && ::rename(temporary.c_str(), to.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    if (created) ::unlink(temporary.c_str());
    problem = dos_error_text(set_dos_error_from_errno(err));
  }
  return ok;
}

}  // namespace

int type_command(const BuiltinCall& call) {
  auto args = plain_arguments(call);
  if (missing_parameter(args, call)) return 1;
  int status = 0;
  // A printer gets the file's own bytes up to its Ctrl-Z, CR LF line ends and all, as a
  // DOS printer does; elsewhere the text goes out with the host's line ends.
  const FileKind kind = call.out_is_printer ? FileKind::binary : FileKind::text;
  for (const auto& name : args) {
    DosFile f;
    if (has_wildcards(name) || !f.open(name, FileMode::read, kind)) {
      write_text(call.err, std::string(has_wildcards(name) ? "Invalid filename" : "File not found") + " - " +
                               name + "\n");
      status = 1;
      continue;
    }
    static char block[64 * 1024];
    for (std::size_t n; (n = f.read(block, sizeof block)) > 0;) {
      std::string_view text(block, n);
      bool text_ends = false;
      if (kind == FileKind::binary) {
        auto ctrl_z = text.find('\x1A');
        text_ends = ctrl_z != std::string_view::npos;
        if (text_ends) text = text.substr(0, ctrl_z);
      }
      if (!write_text(call.out, text)) return write_failed(call);
      if (text_ends) break;
    }
    // The loop ends in the same way at the end of the file and on a read error, so the error is
    // asked for afterwards.
    if (f.error()) {
      write_text(call.err, std::string(dos_error_text(dos_error())) + " reading " + name + "\n");
      status = 1;
    }
  }
  return status;
}

int del_command(const BuiltinCall& call) {
  auto args = plain_arguments(call);
  if (missing_parameter(args, call)) return 1;
  int status = 0;
  for (const auto& arg : args) {
    std::string pattern = file_pattern(arg);
    auto files = matching_files(pattern);
    if (files.empty()) {
      write_text(call.err, "File not found - " + arg + "\n");
      status = 1;
      continue;
    }
    // The widened pattern is tested, not the argument, so DEL SUB asks just as DEL SUB\*.* does. A
    // refusal leaves the status alone and goes on to the next argument.
    if (all_wild(pattern) && !confirm_all(call)) continue;
    for (const auto& f : files) {
      // unlink depends on the directory's permissions, not the file's, so a read-only file has to
      // be turned away by its attribute.
      if ((f.attrib & dos_attr_read_only) || ::unlink(f.host_path.c_str()) != 0) {
        write_text(call.err, "Access denied - " + std::string(f.name) + "\n");
        status = 1;
      }
    }
  }
  return status;
}

int copy_command(const BuiltinCall& call) {
  auto args = plain_arguments(call);
  if (missing_parameter(args, call)) return 1;
  if (args.size() > 2 || args[0].find('+') != std::string::npos) {
    write_text(call.err, "Joining files is not supported: copy one file or pattern to a file or directory\n");
    return 1;
  }
  std::string source = file_pattern(args[0]);
  std::string target = args.size() == 2 ? args[1] : ".";
  auto files = matching_files(source);
  if (files.empty()) {
    write_text(call.err, "File not found - " + args[0] + "\n        0 file(s) copied\n");
    return 1;
  }
  std::string host_target;
  if (!resolve_path(target, host_target)) {
    write_text(call.err, std::string(dos_error_text(dos_error())) + " - " + target + "\n");
    return 1;
  }
  struct stat st;
  bool into_directory = (::stat(host_target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ||
                        is_separator(target.back()) || (target.size() == 2 && target[1] == ':');
  std::string name_template;
  // With COPY *.TXT OLD\*.BAK the template is "*.BAK" and host_target shrinks to the directory
  // OLD, so A.TXT goes to A.BAK there. The template must be taken first, because the second
  // assignment cuts it off.
  if (!into_directory && has_wildcards(base_of(host_target))) {
    name_template = base_of(host_target);
    host_target = parent_of(host_target);
  } else if (!into_directory && files.size() > 1) {
    write_text(call.err, "Cannot copy several files onto one file - " + target + "\n");
    return 1;
  }
  int copied = 0, status = 0;
  bool list_names = has_wildcards(args[0]) || files.size() > 1;
  for (const auto& f : files) {
    std::string to;
    if (!name_template.empty())
      to = (host_target == "/" ? "" : host_target) + "/" + apply_template(name_template, f.name);
    else if (into_directory) to = (host_target == "/" ? "" : host_target) + "/" + base_of(f.host_path);
    else to = host_target;
    if (list_names) write_text(call.out, std::string(f.name) + "\n");
    std::string problem;
    if (copy_one(f, to, problem)) {
      ++copied;
    } else {
      write_text(call.err, problem + " - " + f.name + "\n");
      status = 1;
    }
  }
  char line[40];
  std::snprintf(line, sizeof line, "%9d file(s) copied\n", copied);
  write_text(call.out, line);
  return status;
}

int ren_command(const BuiltinCall& call) {
  auto args = plain_arguments(call);
  if (args.size() != 2) {
    write_text(call.err, "Invalid number of parameters\n");
    return 1;
  }
  // The new name may not carry a path: each file stays in the directory where it was found.
  if (args[1].find_first_of("\\/:") != std::string::npos) {
    write_text(call.err, "Invalid parameter - " + args[1] + "\n");
    return 1;
  }
  // The argument is searched as given, without file_pattern, so a directory's name does not stand
  // for its files as it does in COPY and DEL.
  auto files = matching_files(args[0]);
  if (files.empty()) {
    write_text(call.err, "Duplicate file name or File not found\n");
    return 1;
  }
  int status = 0;
  for (const auto& f : files) {
    std::string new_name = apply_template(args[1], f.name);
    std::string dir = dos_form(parent_of(f.host_path));
    // A root such as "C:\" already ends in a backslash; "C:\SUB" needs one added.
    std::string to = dir + (dir.back() == '\\' ? "" : "\\") + new_name;
    if (!rename_file(dos_form(f.host_path), to)) {
      write_text(call.err, "Duplicate file name or File not found\n");
      status = 1;
    }
  }
  return status;
}

}  // namespace platform
