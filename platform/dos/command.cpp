/*
 * Runs one DOS command line. The line is parsed into words and redirections and then goes one of
 * three ways: with an unquoted pipe it is passed on to /bin/sh, a name in the built-in table runs
 * inside this process, and any other name is looked up as a program and spawned without a shell.
 * For the last two, redirections are opened first and held by an object that closes them and waits
 * for a printer process, whose non-zero status replaces the command's own. Built-ins receive their
 * descriptors and arguments in a BuiltinCall, so redirecting them leaves descriptors 0 and 1
 * alone.
 */
#include "platform/dos/command.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/builtin_command.h"
#include "platform/dos/child_process.h"
#include "platform/dos/dir_search.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

extern char** environ;

namespace platform {

namespace {

// State that outlives a single line. The switch character decides which words plain_arguments
// leaves out and which ones is_switch accepts, so both change together when it is set.
struct InterpreterState {
    char switch_char = '/';
};
InterpreterState interpreter;

// The cast matters: toupper is undefined for a negative value, which a plain char above 127 may
// be.
char upper_char(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper_char(c);
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// ---- Parsing ---------------------------------------------------------------------

struct Redirection {
    // Open mode for the target; 'a' differs from '>' in that the existing content is kept.
    char kind;  // '<', '>' or 'a' (>>)
    std::string target;
};

// The words have lost their quotes and serve as arguments; the stripped line keeps quotes and
// blanks for commands that want their text as typed. The caller tests pipe before bad, so a line
// with a pipe is left to the shell's own syntax check.
struct ParsedLine {
    std::vector<std::string> words;
    std::string stripped;  // the line without its redirections
    std::vector<Redirection> redirections;
    bool pipe = false;
    bool bad = false;
};

// Splits the line in one pass. For example, type "a b" >out.txt gives the words type and a b, the
// stripped line type "a b" with a blank at its end, and one '>' redirection to out.txt.
ParsedLine parse(const std::string& line) {
    ParsedLine p;
    std::string word;
    bool in_word = false, quoted = false;
    auto end_word = [&] {
        if (in_word) p.words.push_back(word);
        word.clear();
        in_word = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            // A quote starts a word by itself, so "" yields an empty word instead of none.
            in_word = true;
            p.stripped.push_back(c);
            continue;
        }
        if (!quoted && c == '|') {
            p.pipe = true;
            p.stripped.push_back(c);
            end_word();
            continue;
        }
        // A redirection ends the word before it even without a blank: echo hi>x gives the word hi
        // and the target x. A digit before the sign is not special and stays an ordinary word.
        if (!quoted && (c == '>' || c == '<')) {
            end_word();
            Redirection r{c, {}};
            if (c == '>' && i + 1 < line.size() && line[i + 1] == '>') {
                r.kind = 'a';
                ++i;
            }
            ++i;
            while (i < line.size() && is_blank(line[i])) ++i;
            // The target has its own quote state, so a quoted name may hold blanks and the
            // characters that would otherwise end it.
            bool q = false;
            while (i < line.size() && (q || (!is_blank(line[i]) && line[i] != '<' && line[i] != '>' && line[i] != '|'))) {
                if (line[i] == '"') q = !q;
                else r.target.push_back(line[i]);
                ++i;
            }
            // Steps back to the last character taken, because the loop's own increment follows.
            // The character that ended the target, perhaps another '>' or a '|', is then parsed in
            // its turn.
            --i;
            if (r.target.empty()) p.bad = true;
            p.redirections.push_back(std::move(r));
            continue;
        }
        p.stripped.push_back(c);
        if (!quoted && is_blank(c)) {
            end_word();
            continue;
        }
        word.push_back(c);
        in_word = true;
    }
    end_word();
    if (quoted) p.bad = true;
    return p;
}

// The text after the command's name ("echo  two  blanks" keeps its blanks).
std::string tail_after_name(const std::string& stripped, std::size_t name_length) {
    std::size_t i = 0;
    while (i < stripped.size() && is_blank(stripped[i])) ++i;
    i += name_length;
    // Drops exactly one character after the name. With two blanks after echo, the second belongs
    // to the text; in echo.hi it is the dot that goes.
    if (i < stripped.size() && (is_blank(stripped[i]) || stripped[i] == '.' || stripped[i] == ':')) ++i;
    std::string tail = i < stripped.size() ? stripped.substr(i) : std::string();
    while (!tail.empty() && is_blank(tail.back())) tail.pop_back();
    return tail;
}

// ---- Devices and redirection -----------------------------------------------------

enum class Device { none, nul, prn, con };

// The whole target has to match, in any case and with or without one final colon, so "prn:" is the
// printer while "nul.txt" is an ordinary file.
Device device_of(const std::string& target) {
    std::string name = upper(target);
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (name == "NUL") return Device::nul;
    if (name == "PRN" || name == "LPT1") return Device::prn;
    if (name == "CON") return Device::con;
    return Device::none;
}

std::string find_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::string();
    std::string list = path;
    std::size_t i = 0;
    // The test is <= so that an empty last entry is seen too: with "/bin:" the second round starts
    // at 5, the length, and finds an empty entry, which stands for the current directory.
    while (i <= list.size()) {
        std::size_t j = list.find(':', i);
        if (j == std::string::npos) j = list.size();
        std::string dir = list.substr(i, j - i);
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        // A directory can pass the execute test as well, hence the check for a regular file.
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
        i = j + 1;
    }
    return std::string();
}

// Owns the descriptors and the printer process of one command. A value of -1 in either direction
// means not redirected, and the caller then uses its own input or output.
struct OpenedIo {
    int in = -1;
    int out = -1;
    pid_t printer = -1;
    bool out_is_printer = false;
    std::vector<int> to_close;

    // Closes what was opened and waits for the printer; the printer's status.
    int finish() {
        // Closing has to come before waiting: the printer reads until end of input, which it does
        // not see while our write end is open, so the other order would wait forever.
        for (int fd : to_close) ::close(fd);
        to_close.clear();
        in = out = -1;
        int status = 0;
        if (printer > 0) status = wait_child(printer);
        // Forgetting the process makes a second call harmless; the destructor runs finish() again
        // after an explicit call and then finds nothing to do.
        printer = -1;
        return status;
    }
    ~OpenedIo() { finish(); }
};

// Starts the printer command with a pipe as its input. Returns its process id and gives the write
// end to the caller, who must close it; on failure it reports to err, returns -1 and leaves no
// descriptor open.
int start_printer(int& write_end, int err) {
    const char* setting = std::getenv("KVHOST_PRINTER");
    std::string path;
    std::vector<std::string> argv;
    if (setting && *setting) {
        // The setting is a command line of the user's choosing, as a pager setting is.
        path = "/bin/sh";
        argv = {"sh", "-c", setting};
    } else {
        path = printer_command();
        if (path.empty()) {
            write_text(err,
                       "No printer: set KVHOST_PRINTER to a command that prints its standard input "
                       "(neither lpr nor lp was found).\n");
            return -1;
        }
        argv = {path};
    }
    int fds[2];
    // Close-on-exec matters for the write end: a copy left open in the printer or in another child
    // would keep the printer from seeing end of input.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        write_text(err, "Cannot reach the printer: " + std::string(std::strerror(errno)) + "\n");
        return -1;
    }
    int start_errno = 0;
    pid_t pid = spawn_child(path, argv, ChildIo{fds[0], -1}, nullptr, start_errno);
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        write_text(err, "Cannot start the printer command " + path + ": " + std::strerror(start_errno) + "\n");
        return -1;
    }
    write_end = fds[1];
    return pid;
}

// Works from left to right, and the last redirection of a direction wins, but earlier files are
// still opened: echo hi >a >b leaves a empty and writes hi to b. On failure the message is already
// out, and whatever was opened stays in io for its destructor.
bool open_redirections(const ParsedLine& p, OpenedIo& io, int err) {
    for (const auto& r : p.redirections) {
        Device dev = device_of(r.target);
        int fd = -1;
        if (dev == Device::con) {
            fd = -1;  // the console is what the caller has
        } else if (dev == Device::nul || (dev == Device::prn && r.kind == '<')) {
            fd = ::open("/dev/null", (r.kind == '<' ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        } else if (dev == Device::prn) {
            // One printer process serves the whole line, so a repeated PRN does not start a second
            // one.
            if (io.printer > 0) continue;
            pid_t pid = start_printer(fd, err);
            if (pid < 0) return false;
            io.printer = pid;
        } else {
            std::string host;
            if (!resolve_path(r.target, host)) {
                write_text(err, std::string(dos_error_text(dos_error())) + " - " + r.target + "\n");
                return false;
            }
            int flags = O_CLOEXEC | (r.kind == '<' ? O_RDONLY : O_WRONLY | O_CREAT | (r.kind == 'a' ? O_APPEND : O_TRUNC));
            fd = ::open(host.c_str(), flags, 0666);
            if (fd < 0) {
                int code = set_dos_error_from_errno(errno);
                // With O_CREAT a missing file is no error, so ENOENT here means that a directory
                // on the way is missing.
                if (errno == ENOENT && r.kind != '<') code = dos_path_not_found;
                write_text(err, std::string(dos_error_text(code)) + " - " + r.target + "\n");
                return false;
            }
        }
        // CON leaves fd at -1: there is nothing to close, and storing -1 below cancels an earlier
        // redirection of the same direction.
        if (fd >= 0) io.to_close.push_back(fd);
        if (r.kind == '<') {
            io.in = fd;
        } else {
            io.out = fd;
            io.out_is_printer = dev == Device::prn;
        }
    }
    return true;
}

// ---- Internal commands -----------------------------------------------------------

std::vector<std::string> plain_arguments(const BuiltinCall& call) {
    std::vector<std::string> args;
    // Word 0 is the command's name. An empty quoted word is kept as an argument, not taken for a
    // switch.
    for (std::size_t k = 1; k < call.words.size(); ++k)
        if (call.words[k].empty() || call.words[k][0] != interpreter.switch_char) args.push_back(call.words[k]);
    return args;
}

// Looks at the part after the last separator or colon. DEL passes the result of file_pattern, so
// naming a directory, as in del sub, becomes sub\*.* and asks for confirmation as well.
bool all_wild(std::string_view pattern) {
    auto cut = pattern.find_last_of("\\/:");
    std::string_view name = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    return name == "*.*" || name == "????????.???" || name == "*";
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The search pattern a command's file argument stands for: a directory means its files.
std::string file_pattern(const std::string& arg) {
    // A bare drive gets no backslash: "C:*.*" means the drive's current directory in DOS, "C:\*.*"
    // would mean its root.
    if (arg.size() == 2 && arg[1] == ':') return arg + "*.*";
    if (!arg.empty() && is_separator(arg.back())) return arg + "*.*";
    if (!has_wildcards(arg) && directory_exists(arg)) return arg + "\\*.*";
    return arg;
}

// Collects the full list before the caller touches a file, so deleting, renaming or creating files
// cannot disturb a search in progress. An empty list stands for no match and for a failed search
// alike.
std::vector<DosFindData> matching_files(const std::string& pattern) {
    std::vector<DosFindData> files;
    DirSearch search;
    DosFindData d;
    for (bool ok = search.find_first(pattern, 0, d); ok; ok = search.find_next(d)) files.push_back(d);
    return files;
}

// A DOS name made from a wildcard template and a source name, as COPY and REN do it.
std::string apply_template(std::string_view pattern, std::string_view name) {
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
    // A template without a dot gives a name without extension: NEW applied to OLD.TXT is NEW. An
    // empty extension also drops the dot below.
    std::string ext = pdot == std::string_view::npos
                          ? std::string()
                          : field(pattern.substr(pdot + 1), ndot == std::string_view::npos ? "" : name.substr(ndot + 1));
    return ext.empty() ? base : base + "." + ext;
}

// Takes host paths: "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".", so the result
// can be used as a directory in each case.
std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int cls_command(const BuiltinCall& call) {
    // The escape sequence goes to a terminal and nowhere else, so that a redirected CLS does not
    // put control bytes into a file.
    if (::isatty(call.out)) write_text(call.out, "\x1b[H\x1b[2J");
    return 0;
}

// Output that could not be written is lost: say so, and fail.
int write_failed(const BuiltinCall& call) {
    // Reads errno, so it must be called straight after the write that failed.
    write_text(call.err, std::string(dos_error_text(set_dos_error_from_errno(errno))) + " writing output\n");
    return 1;
}

int echo_command(const BuiltinCall& call) {
    std::string t = upper(call.tail);
    bool written = true;
    // A plain ECHO reports its state; "echo." has an empty tail too, but its blank_line flag sends
    // it to the second branch, which writes just the newline. ON and OFF are accepted without
    // output.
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
        // The argument must be a number to its end, otherwise the status is 0. The low byte is
        // kept: 257 gives 1 and -1 gives 255.
        if (end && *end == '\0') return static_cast<int>(v & 0xFF);
    }
    return 0;
}

int type_command(const BuiltinCall& call) {
    auto args = plain_arguments(call);
    if (args.empty()) {
        write_text(call.err, "Required parameter missing\n");
        return 1;
    }
    int status = 0;
    // A printer gets the file's own bytes up to its Ctrl-Z, CR LF line ends and all, as a
    // DOS printer does; elsewhere the text goes out with the host's line ends.
    const FileKind kind = call.out_is_printer ? FileKind::binary : FileKind::text;
    for (const auto& name : args) {
        DosFile f;
        // A file that cannot be shown sets the status to 1, and the remaining names are still
        // tried.
        if (has_wildcards(name) || !f.open(name, FileMode::read, kind)) {
            write_text(call.err, std::string(has_wildcards(name) ? "Invalid filename" : "File not found") + " - " +
                                     name + "\n");
            status = 1;
            continue;
        }
        // Static to keep 64 KB off the stack; the contents matter for one round of the loop at a
        // time.
        static char block[64 * 1024];
        for (std::size_t n; (n = f.read(block, sizeof block)) > 0;) {
            std::string_view text(block, n);
            bool text_ends = false;
            if (kind == FileKind::binary) {
                // In binary kind the end mark is looked for here: a block holding abc, Ctrl-Z and
                // xyz sends abc, and the rest of the file is not read.
                auto ctrl_z = text.find('\x1A');
                text_ends = ctrl_z != std::string_view::npos;
                if (text_ends) text = text.substr(0, ctrl_z);
            }
            // Failed output ends the command at once, unlike an unreadable file, because the
            // following files would go to the same place.
            if (!write_text(call.out, text)) return write_failed(call);
            if (text_ends) break;
        }
        // The loop ends in the same way at end of file and on a read error; this check tells them
        // apart.
        if (f.error()) {
            write_text(call.err, std::string(dos_error_text(dos_error())) + " reading " + name + "\n");
            status = 1;
        }
    }
    return status;
}

// The first non-blank character of the answer decides, so " yes" agrees, while an empty line or
// the end of input means no.
bool confirm_all(const BuiltinCall& call) {
    write_text(call.out, "All files in directory will be deleted!\nAre you sure (Y/N)?");
    char c = 0, first = 0;
    // Reads one byte at a time so that nothing after the end of this line is taken from whoever
    // reads the input next.
    while (::read(call.in, &c, 1) == 1 && c != '\n')
        if (!first && !is_blank(c)) first = c;
    // On a terminal the user's Enter has already moved to a new line. Input from a file or pipe,
    // or input that ended early, has not, so the newline is written here.
    if (!::isatty(call.in) || c != '\n') write_text(call.out, "\n");
    return first == 'y' || first == 'Y';
}

int del_command(const BuiltinCall& call) {
    auto args = plain_arguments(call);
    if (args.empty()) {
        write_text(call.err, "Required parameter missing\n");
        return 1;
    }
    int status = 0;
    for (const auto& arg : args) {
        std::string pattern = file_pattern(arg);
        auto files = matching_files(pattern);
        if (files.empty()) {
            write_text(call.err, "File not found - " + arg + "\n");
            status = 1;
            continue;
        }
        // A refusal skips this argument without making the command fail.
        if (all_wild(pattern) && !confirm_all(call)) continue;
        for (const auto& f : files) {
            // The attribute has to be tested separately: unlink asks for write permission on the
            // directory, not on the file, and would remove a read-only file.
            if ((f.attrib & dos_attr_read_only) || ::unlink(f.host_path.c_str()) != 0) {
                write_text(call.err, "Access denied - " + std::string(f.name) + "\n");
                status = 1;
            }
        }
    }
    return status;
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
        // Same device and inode means the same file, even when it is reached by another path or a
        // hard link.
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
    int in = ::open(from.host_path.c_str(), O_RDONLY | O_CLOEXEC);
    // If the source did not open, no temporary file is made, and errno still describes the failed
    // open.
    int out = in < 0 ? -1 : ::mkostemp(temporary.data(), O_CLOEXEC);
    bool ok = in >= 0 && out >= 0;
    // Saved at once because the calls below may change errno; the value counts only if ok is
    // false.
    int err = errno;
    if (out >= 0) {
        // The mask can be read only by setting it, so it is set to 0 and put straight back.
        // mkostemp creates the file for its owner alone, so the source's permissions are applied
        // here: 0666 under a mask of 022 becomes 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(out, src.st_mode & 0777 & ~mask);
    }
    static char block[64 * 1024];
    while (ok) {
        ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            err = errno;
            break;
        }
        // A write may take fewer bytes than asked for, so the loop goes on from where the last one
        // stopped until the block is out.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, block + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                err = errno;
            } else {
                done += w;
            }
        }
    }
    if (out >= 0) {
        struct timespec times[2] = {src.st_atim, src.st_mtim};
        ::futimens(out, times);
        // Closing can still report a failed write, so it comes before the rename and its result
        // counts. An earlier error is kept in preference to this one.
        if (::close(out) != 0 && ok) {
            ok = false;
            err = errno;
        }
    }
    if (in >= 0) ::close(in);
    // The temporary file lies in the target's own directory, hence normally on the same file
    // system, where rename replaces the old file in a single step.
    if (ok && ::rename(temporary.c_str(), to.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // Covers a failed rename as well as a failed copy, so no temporary file is left beside the
        // target.
        if (out >= 0) ::unlink(temporary.c_str());
        problem = dos_error_text(set_dos_error_from_errno(err));
    }
    return ok;
}

int copy_command(const BuiltinCall& call) {
    auto args = plain_arguments(call);
    if (args.empty()) {
        write_text(call.err, "Required parameter missing\n");
        return 1;
    }
    // A '+' in the first argument is DOS's way to join files; it is refused before anything is
    // opened.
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
    // Wildcards in the last part of the target make it a template, and the part before it the
    // directory: for sub\*.bak each file goes to sub under a name built from *.bak.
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
        // The root is replaced by an empty string so that the path does not begin with two
        // slashes. A template works on the DOS name, while a plain copy into a directory keeps the
        // host's file name.
        if (!name_template.empty()) to = (host_target == "/" ? "" : host_target) + "/" + apply_template(name_template, f.name);
        else if (into_directory) to = (host_target == "/" ? "" : host_target) + "/" + base_of(f.host_path);
        else to = host_target;
        if (list_names) write_text(call.out, std::string(f.name) + "\n");
        std::string problem;
        // One failed file makes the status 1, but the others are still copied and counted.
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
    // The new name may not hold a path, because the files stay in the directory where they were
    // found.
    if (args[1].find_first_of("\\/:") != std::string::npos) {
        write_text(call.err, "Invalid parameter - " + args[1] + "\n");
        return 1;
    }
    auto files = matching_files(args[0]);
    if (files.empty()) {
        write_text(call.err, "Duplicate file name or File not found\n");
        return 1;
    }
    int status = 0;
    for (const auto& f : files) {
        std::string new_name = apply_template(args[1], f.name);
        std::string dir = dos_form(parent_of(f.host_path));
        // The root's DOS form already ends in a backslash, so a second one is not added.
        std::string to = dir + (dir.back() == '\\' ? "" : "\\") + new_name;
        if (!rename_file(dos_form(f.host_path), to)) {
            write_text(call.err, "Duplicate file name or File not found\n");
            status = 1;
        }
    }
    return status;
}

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

// Builds both prompts in step. For $P$G, bash gets ${PWD}${__kv_prompt_0} with ">" as the stored
// value, and sh gets $PWD>.
ShellPrompt shell_prompt(std::string_view prompt) {
    ShellPrompt out;
    std::string literal;
    auto flush_literal = [&] {
        if (literal.empty()) return;
        // The number in the variable's name is the index the text is about to get, so the name has
        // to be built before the push.
        out.bash += "${__kv_prompt_" + std::to_string(out.literals.size()) + "}";
        out.literals.push_back(std::move(literal));
        literal.clear();
    };
    auto text = [&](char c) {
        literal.push_back(c);
        // The sh form simply loses a backslash, dollar sign or backquote; the bash form keeps it
        // in the variable's value.
        if (c != '\\' && c != '$' && c != '`') out.sh.push_back(c);
    };
    auto bash_only = [&](const char* escape) {
        flush_literal();
        out.bash += escape;
    };
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        char c = prompt[i];
        // A '$' at the very end has no letter after it and stands for itself.
        if (c != '$' || i + 1 == prompt.size()) {
            text(c);
            continue;
        }
        switch (upper_char(prompt[++i])) {
        case 'P':  // the shell fills it in at each prompt
            flush_literal();
            out.bash += "${PWD}";
            out.sh += "$PWD";
            break;
        case 'G': text('>'); break;
        case 'L': text('<'); break;
        case 'B': text('|'); break;
        case 'Q': text('='); break;
        case '$': text('$'); break;
        case 'N': text(current_drive()); break;
        case '_': text('\n'); break;
        case 'E': text('\x1b'); break;
        // Time and date have no counterpart in the sh form, which leaves them out.
        case 'T': bash_only("\\t"); break;
        case 'D': bash_only("\\d"); break;
        // An unknown letter disappears together with its '$'.
        default: break;
        }
    }
    flush_literal();
    return out;
}

// A quote cannot appear inside single quotes, so it closes them, adds an escaped quote and opens
// them again: it's becomes 'it'\''s'.
std::string single_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int interactive_shell(const BuiltinCall& call) {
    const char* shell_env = std::getenv("SHELL");
    std::string shell = shell_env && *shell_env ? shell_env : "/bin/sh";
    bool bash = base_of(shell) == "bash";
    const char* prompt = std::getenv("PROMPT");
    std::vector<std::string> env_strings;
    // The inherited PS1 is dropped so that the list cannot hold two of them once the new one is
    // added.
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PS1=", 4) != 0) env_strings.emplace_back(*e);
    ShellPrompt ps1 = prompt ? shell_prompt(prompt) : ShellPrompt{};
    // The POSIX form is safe in every shell; bash gets its own form from its start-up file.
    if (prompt) env_strings.push_back("PS1=" + ps1.sh);
    std::vector<char*> envp;
    // These pointers lead into the strings of env_strings, which must not grow or change from here
    // until the shell has been started.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv = {shell, "-i"};
    std::string rcfile;
    if (bash && prompt) {
        // bash sets its prompt in the user's start-up file; set the hint after it.
        char name[] = "/tmp/kvshell.XXXXXX";
        int fd = ::mkstemp(name);
        if (fd >= 0) {
            rcfile = name;
            // With --rcfile bash does not read ~/.bashrc by itself, so the script reads it first
            // and sets the prompt afterwards. If the script cannot be created, the shell starts
            // with the plain -i form and the PS1 from the environment.
            std::string script = "[ -f ~/.bashrc ] && . ~/.bashrc\n";
            for (std::size_t k = 0; k < ps1.literals.size(); ++k)
                script += "__kv_prompt_" + std::to_string(k) + "=" + single_quoted(ps1.literals[k]) + "\n";
            // Without promptvars bash would show the ${...} references as text instead of the
            // values they name.
            script += "shopt -s promptvars\nPS1=" + single_quoted(ps1.bash) + "\n";
            write_text(fd, script);
            ::close(fd);
            argv = {shell, "--rcfile", rcfile, "-i"};
        }
    }
    int start_errno = 0;
    pid_t pid = spawn_child(shell, argv, ChildIo{call.in, call.out}, envp.data(), start_errno);
    int status = 1;
    if (pid < 0) write_text(call.err, "Cannot start the shell " + shell + ": " + std::strerror(start_errno) + "\n");
    else status = wait_child(pid);
    // Removed after the shell has ended, since bash reads the file while starting up.
    if (!rcfile.empty()) ::unlink(rcfile.c_str());
    return status;
}

// With /C it runs the rest of the line and returns that status; otherwise it opens an interactive
// shell.
int command_command(const BuiltinCall& call) {
    if (call.words.size() >= 2 && is_switch(call.words[1], 'c')) {
        // The rest is cut out of the tail, not put together from the words, because the words have
        // lost their quotes and the exact blanks: /c echo "a  b" passes on the quoted text
        // unchanged.
        std::size_t at = call.tail.find(call.words[1]);
        std::string rest = at == std::string::npos ? std::string() : call.tail.substr(at + call.words[1].size());
        // The line runs with this command's redirections as its standard input and output.
        std::fflush(nullptr);
        // The nested line works on descriptors 0 and 1, so these are replaced for a while. A saved
        // value of -1 means that the descriptor was not redirected and needs no restoring.
        int saved_in = call.in != 0 ? ::dup(0) : -1, saved_out = call.out != 1 ? ::dup(1) : -1;
        if (saved_in >= 0) ::dup2(call.in, 0);
        if (saved_out >= 0) ::dup2(call.out, 1);
        int status = run_command_line(rest);
        // Buffered output has to leave while descriptor 1 is still the redirected one; after the
        // restore it would go to the wrong place.
        std::fflush(nullptr);
        if (saved_in >= 0) {
            ::dup2(saved_in, 0);
            ::close(saved_in);
        }
        if (saved_out >= 0) {
            ::dup2(saved_out, 1);
            ::close(saved_out);
        }
        return status;
    }
    return interactive_shell(call);
}

using Builtin = int (*)(const BuiltinCall&);

Builtin builtin_named(std::string_view name) {
    static const struct {
        const char* name;
        Builtin run;
    } table[] = {
        {"CLS", cls_command},     {"TYPE", type_command},   {"DEL", del_command},     {"ERASE", del_command},
        {"COPY", copy_command},   {"REN", ren_command},     {"RENAME", ren_command},  {"ECHO", echo_command},
        {"EXIT", exit_command},   {"COMMAND", command_command}, {"NET", net_use_command},
    };
    std::string n = upper(name);
    // COMMAND is the one built-in that is also found with its .COM extension; for the others the
    // name has to match the table exactly, apart from case.
    if (n.size() > 4 && n.ends_with(".COM") && n.substr(0, n.size() - 4) == "COMMAND") n = "COMMAND";
    for (const auto& b : table)
        if (n == b.name) return b.run;
    return nullptr;
}

// The shell gets the line as one argument and does its own splitting, quoting and redirecting.
// Returns -1 if it could not be started.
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
    // Takes off .COM or .EXE before asking the table, so copy.com is reported as internal here,
    // although run_command_line looks that name up as a program.
    for (const char* program_extension : {".COM", ".EXE"})
        if (n.ends_with(program_extension)) n.resize(n.size() - 4);
    return builtin_named(n) != nullptr;
}

// Writes the whole text, going on after short writes and after an interrupted call. On false, part
// of the text may already be out and errno tells why.
bool write_text(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

// Needs a full match in any case: for the letter c, /c and /C are accepted and /cx is not, unless
// it equals the long form.
bool is_switch(const std::string& word, char letter, std::string_view long_form) {
    if (word.size() < 2 || word[0] != interpreter.switch_char) return false;
    std::string rest = upper(word.substr(1));
    return (rest.size() == 1 && rest[0] == upper_char(letter)) || (!long_form.empty() && rest == upper(long_form));
}

char get_switch_char() { return interpreter.switch_char; }

void set_switch_char(char c) { interpreter.switch_char = c; }

// A setting is returned as it stands and may be a command line with arguments; otherwise the
// result is a full path, with lpr tried before lp, or empty if neither is found.
std::string printer_command() {
    const char* setting = std::getenv("KVHOST_PRINTER");
    if (setting && *setting) return setting;
    std::string found = find_on_path("lpr");
    if (found.empty()) found = find_on_path("lp");
    return found;
}

int run_command_line(std::string_view text) {
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && is_blank(line[start])) ++start;
    if (start == line.size()) return 0;
    line.erase(0, start);

    ChildGuard guard;
    ParsedLine p = parse(line);
    // The trimmed line goes to the shell whole, before any redirection is opened here, so the
    // shell handles those as well.
    if (p.pipe) return run_shell(line);
    if (p.bad) {
        write_text(2, "The syntax of the command is incorrect.\n");
        return 1;
    }
    // A line of redirections alone still has an effect: >new.txt creates an empty file or empties
    // an existing one.
    if (p.words.empty()) {
        OpenedIo io;
        return open_redirections(p, io, 2) ? io.finish() : 1;
    }

    // "echo." and "echo:" are ECHO with what follows the dot; "echo." alone is a blank line.
    std::string name = p.words[0];
    bool echo_dot = upper(name).starts_with("ECHO") && name.size() > 4 && (name[4] == '.' || name[4] == ':');
    if (Builtin builtin = builtin_named(echo_dot ? "ECHO" : name)) {
        OpenedIo io;
        if (!open_redirections(p, io, 2)) return 1;
        BuiltinCall call;
        call.words = p.words;
        // For the dotted form the name counts as 4 characters, so echo.hi, which was parsed as one
        // word, leaves hi after the dot is dropped.
        call.tail = tail_after_name(p.stripped, echo_dot ? 4 : name.size());
        call.blank_line = echo_dot;
        call.in = io.in >= 0 ? io.in : 0;
        call.out = io.out >= 0 ? io.out : 1;
        call.out_is_printer = io.out >= 0 && io.out_is_printer;
        int status = builtin(call);
        // Called here and not left to the destructor, because the printer's status is needed for
        // the result.
        int printer_status = io.finish();
        // Output that finds the printer already gone fails because of the printer.
        return printer_status != 0 ? printer_status : status;
    }

    std::string program = find_program(p.words[0]);
    if (program.empty()) {
        // Never handed to the host shell: a file name may hold characters the shell acts on.
        write_text(2, "Bad command or file name\n");
        return 1;
    }
    OpenedIo io;
    if (!open_redirections(p, io, 2)) return 1;
    std::vector<std::string> argv;
    // By convention the first argument is the program itself; it gets the path that was found, not
    // the word that was typed.
    argv.push_back(program);
    for (std::size_t k = 1; k < p.words.size(); ++k) argv.push_back(host_argument(p.words[k]));
    int start_errno = 0;
    pid_t pid = spawn_child(program, argv, ChildIo{io.in, io.out}, nullptr, start_errno);
    if (pid < 0) {
        write_text(2, "Cannot start " + p.words[0] + ": " + std::strerror(start_errno) + "\n");
        // 127 is the status that shells use for a command that cannot be found. The redirections
        // are closed, and a printer waited for, by io's destructor.
        return 127;
    }
    // The program's end closes its side of a printer pipe; ours goes in finish().
    int status = wait_child(pid);
    int printer_status = io.finish();
    return printer_status != 0 ? printer_status : status;
}

}  // namespace platform
