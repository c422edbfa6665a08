#include "platform/dos/dos_path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dos_error.h"

extern char** environ;

namespace platform {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper_char(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper_char(c);
    return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_char(a[i]) != upper_char(b[i])) return false;
    return true;
}

// Characters DOS accepts inside a name (the dot is the separator, not a character).
bool valid_name_char(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) return false;
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == "/") return "/" + name;
    return dir + "/" + name;
}

std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::vector<std::string> split_host(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

std::string host_cwd() {
    char* p = ::getcwd(nullptr, 0);
    if (!p) return std::string();
    std::string s(p);
    std::free(p);
    return s;
}

std::string canonical(const std::string& path) {
    char* p = ::realpath(path.c_str(), nullptr);
    if (!p) return path;
    std::string s(p);
    std::free(p);
    return s;
}

// Names of a directory's entries, without "." and "..".
bool list_names(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return true;
}

bool host_entry_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A directory's entries as the case-insensitive lookup needs them. Asking for many names
// that do not exist in one directory (the make utility trying its suffix rules on thousands
// of targets) would otherwise list the whole directory for each of them. The last listing
// is used again while the directory's identity and times are unchanged; a directory changed
// less than two seconds before it was listed is listed afresh every time, because a change
// within one tick of the file system's clock can leave those times as they were.
struct Listing {
    std::string dir;
    struct stat before {};  // the directory just before it was listed
    bool reusable = false;
    std::vector<std::string> names;
    std::unordered_map<std::string, std::size_t> least_by_upper;  // the least name of each case
};

bool same_directory_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

const Listing* listing_of(const std::string& dir) {
    static Listing last;
    struct stat now_st;
    if (::stat(dir.c_str(), &now_st) != 0) return nullptr;
    if (last.reusable && last.dir == dir && same_directory_state(last.before, now_st)) return &last;
    std::time_t listed_at = std::time(nullptr);
    last = Listing{};
    if (!list_names(dir, last.names)) return nullptr;
    last.dir = dir;
    last.before = now_st;
    last.reusable = now_st.st_mtim.tv_sec + 2 <= listed_at && now_st.st_ctim.tv_sec + 2 <= listed_at;
    for (std::size_t k = 0; k < last.names.size(); ++k) {
        auto [at, added] = last.least_by_upper.emplace(upper(last.names[k]), k);
        if (!added && last.names[k] < last.names[at->second]) at->second = k;
    }
    return &last;
}

// The host name of one DOS component inside a host directory: the exact name, else a
// case-insensitive match (the least in byte order), else the entry whose alias it is, else
// the name as written.
std::string lookup_component(const std::string& dir, const std::string& name) {
    if (host_entry_exists(join(dir, name))) return name;
    const Listing* listing = listing_of(dir);
    if (!listing) return name;
    const std::vector<std::string>& names = listing->names;
    if (auto found = listing->least_by_upper.find(upper(name)); found != listing->least_by_upper.end())
        return names[found->second];
    if (name.find('~') != std::string::npos && is_valid_dos_name(name)) {
        std::vector<std::string> dos = dos_names_of(names);
        for (std::size_t k = 0; k < names.size(); ++k)
            if (dos[k] != names[k] && same_ignoring_case(dos[k], name)) return names[k];
    }
    return name;
}

struct MappedDrive {
    char letter;
    std::string root;  // canonical host directory
};

std::vector<MappedDrive> mapped_drives() {
    std::vector<MappedDrive> drives;
    const std::string prefix = "KVHOST_DRIVE_";
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        if (entry.size() < prefix.size() + 3 || entry.substr(0, prefix.size()) != prefix) continue;
        char letter = entry[prefix.size()];
        if (letter < 'A' || letter > 'Z' || letter == 'C' || entry[prefix.size() + 1] != '=') continue;
        std::string root(entry.substr(prefix.size() + 2));
        if (root.empty()) continue;
        drives.push_back({letter, canonical(root)});
    }
    return drives;
}

bool path_under(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// The file's own directory is missing: DOS calls that "path not found".
void set_missing_error(const std::string& host_path, int err) {
    if (err == ENOENT) {
        struct stat st;
        std::string dir = parent_of(host_path);
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            set_dos_error(dos_path_not_found);
            return;
        }
    }
    set_dos_error_from_errno(err);
}

bool copy_contents(const std::string& from, const std::string& to, mode_t mode) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        int err = errno;
        ::close(in);
        errno = err;
        return false;
    }
    static char block[64 * 1024];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, block + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    int err = errno;
    if (::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    ::close(in);
    errno = err;
    return ok;
}

}  // namespace

std::string drive_variable(char letter) {
    return std::string("KVHOST_DRIVE_") + upper_char(letter);
}

std::string unc_root() {
    const char* v = std::getenv("KVHOST_UNC_ROOT");
    std::string root = v && *v ? v : "/net";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string drive_root(char letter) {
    letter = upper_char(letter);
    if (letter == 'C') return "/";
    if (letter >= 'A' && letter <= 'Z') {
        const char* v = std::getenv(drive_variable(letter).c_str());
        if (v && *v) return canonical(v);
    }
    set_dos_error(dos_invalid_drive);
    return std::string();
}

bool is_valid_dos_name(std::string_view name) {
    if (name.empty() || name.size() > 12) return false;
    auto dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (char c : base)
        if (!valid_name_char(c)) return false;
    for (char c : ext)
        if (!valid_name_char(c)) return false;
    return true;
}

std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names) {
    std::vector<std::string> result(host_names.size());
    std::unordered_set<std::string> taken;
    std::vector<std::size_t> need_alias, valid;
    std::unordered_map<std::string, unsigned> next_number;
    for (std::size_t i = 0; i < host_names.size(); ++i)
        (is_valid_dos_name(host_names[i]) ? valid : need_alias).push_back(i);
    // Valid names that differ only in case are one name to DOS: the first in byte order keeps
    // it (the one a case-insensitive lookup finds), the others are known by aliases, so that
    // each of them can still be named.
    std::sort(valid.begin(), valid.end(), [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
    for (std::size_t i : valid) {
        if (taken.insert(upper(host_names[i])).second) result[i] = host_names[i];
        else need_alias.push_back(i);
    }
    // Aliases are handed out in name order, so the same directory always gives the same.
    std::sort(need_alias.begin(), need_alias.end(),
              [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
    auto clean = [](std::string_view part) {
        std::string out;
        for (char c : part) {
            if (c == ' ' || c == '.') continue;
            out.push_back(valid_name_char(c) ? upper_char(c) : '_');
        }
        return out;
    };
    for (std::size_t i : need_alias) {
        std::string_view name = host_names[i];
        while (!name.empty() && name.front() == '.') name.remove_prefix(1);
        auto dot = name.find_last_of('.');
        std::string base = clean(name.substr(0, dot));
        std::string ext = dot == std::string_view::npos ? std::string() : clean(name.substr(dot + 1));
        if (ext.size() > 3) ext.resize(3);
        if (base.empty()) base = "_";
        // Names sharing a stem go on from the last number given to it, so a directory of
        // thousands of such names takes no quadratic time.
        unsigned& next = next_number[base + "." + ext];
        for (unsigned n = next ? next : 1;; ++n) {
            std::string tail = "~" + std::to_string(n);
            std::string candidate = base.substr(0, std::min<std::size_t>(base.size(), 8 - tail.size())) + tail;
            if (!ext.empty()) candidate += "." + ext;
            if (taken.insert(candidate).second) {
                result[i] = candidate;
                next = n + 1;
                break;
            }
        }
    }
    return result;
}

std::string dos_name_in(const std::string& host_directory, const std::string& host_name) {
    // A valid name without lower-case letters comes first among the names that differ from
    // it only in case, so it always keeps itself.
    if (is_valid_dos_name(host_name) &&
        std::none_of(host_name.begin(), host_name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return host_name;
    std::vector<std::string> names;
    if (list_names(host_directory, names)) {
        auto at = std::find(names.begin(), names.end(), host_name);
        if (at != names.end()) {
            // A valid name keeps itself unless another case of it comes first.
            if (is_valid_dos_name(host_name) && std::none_of(names.begin(), names.end(), [&](const std::string& n) {
                    return n < host_name && same_ignoring_case(n, host_name);
                }))
                return host_name;
            return dos_names_of(names)[at - names.begin()];
        }
    }
    return dos_names_of({host_name})[0];
}

char current_drive() {
    std::string cwd = host_cwd();
    char best = 'C';
    std::size_t best_len = 0;
    for (const auto& d : mapped_drives()) {
        if (d.root != "/" && path_under(cwd, d.root) && d.root.size() > best_len) {
            best = d.letter;
            best_len = d.root.size();
        }
    }
    return best;
}

bool resolve_path(std::string_view dos_path, std::string& host_path) {
    if (dos_path.empty()) {
        set_dos_error(dos_path_not_found);
        return false;
    }
    std::string root;
    std::vector<std::string> parts;  // host names below root
    std::size_t i = 0;
    bool relative_to_cwd = false;
    if (dos_path.size() >= 2 && std::isalpha(static_cast<unsigned char>(dos_path[0])) && dos_path[1] == ':') {
        char letter = upper_char(dos_path[0]);
        root = drive_root(letter);
        if (root.empty()) return false;
        i = 2;
        relative_to_cwd = !(i < dos_path.size() && is_separator(dos_path[i])) && letter == current_drive();
    } else if (dos_path.size() >= 2 && is_separator(dos_path[0]) && is_separator(dos_path[1])) {
        root = canonical(unc_root());
        i = 2;
    } else {
        root = drive_root(current_drive());
        if (root.empty()) root = "/";
        relative_to_cwd = !is_separator(dos_path[0]);
    }
    if (relative_to_cwd) {
        std::string cwd = host_cwd();
        if (cwd.empty()) {
            set_dos_error(dos_path_not_found);
            return false;
        }
        if (path_under(cwd, root)) {
            parts = split_host(root == "/" ? cwd : cwd.substr(root.size()));
        }
    }
    std::vector<std::string> dirs;  // host directory that holds each part
    dirs.reserve(parts.size() + 8);
    std::string dir = root;
    for (const auto& p : parts) {
        dirs.push_back(dir);
        dir = join(dir, p);
    }
    while (i < dos_path.size()) {
        while (i < dos_path.size() && is_separator(dos_path[i])) ++i;
        std::size_t j = i;
        while (j < dos_path.size() && !is_separator(dos_path[j])) ++j;
        if (j == i) break;
        std::string component(dos_path.substr(i, j - i));
        i = j;
        if (component == ".") continue;
        if (component == "..") {
            if (!parts.empty()) {
                dir = dirs.back();
                dirs.pop_back();
                parts.pop_back();
            }
            continue;
        }
        std::string name = lookup_component(dir, component);
        dirs.push_back(dir);
        parts.push_back(name);
        dir = join(dir, name);
    }
    host_path = dir;
    return true;
}

std::string dos_form(const std::string& host_path) {
    std::string path = host_path;
    if (path.empty() || path[0] != '/') path = join(host_cwd(), path);
    std::vector<std::string> parts;
    for (auto& p : split_host(path)) {
        if (p == ".") continue;
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(p);
    }
    std::string normal = "/";
    for (std::size_t k = 0; k < parts.size(); ++k) normal += (k ? "/" : "") + parts[k];

    char letter = 'C';
    std::string root = "/";
    for (const auto& d : mapped_drives()) {
        if (d.root != "/" && path_under(normal, d.root) && d.root.size() > (root == "/" ? 0 : root.size())) {
            letter = d.letter;
            root = d.root;
        }
    }
    std::vector<std::string> below = split_host(root == "/" ? normal : normal.substr(root.size()));
    std::string out = std::string(1, letter) + ":\\";
    std::string dir = root;
    for (std::size_t k = 0; k < below.size(); ++k) {
        if (k) out += '\\';
        out += dos_name_in(dir, below[k]);
        dir = join(dir, below[k]);
    }
    return out;
}

bool get_current_directory(char* buffer, std::size_t size) {
    std::string cwd = host_cwd();
    if (cwd.empty()) {
        set_dos_error_from_errno(errno);
        if (size > 0) buffer[0] = '\0';
        return false;
    }
    std::string dos = dos_form(cwd);
    if (dos.size() + 1 > size) {
        if (size > 0) buffer[0] = '\0';
        set_dos_error(dos_buffer_too_small);
        return false;
    }
    std::memcpy(buffer, dos.c_str(), dos.size() + 1);
    return true;
}

std::string current_directory() {
    std::string cwd = host_cwd();
    return cwd.empty() ? std::string() : dos_form(cwd);
}

bool change_directory(std::string_view dos_path) {
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    if (::chdir(host.c_str()) != 0) {
        set_dos_error(errno == EACCES ? dos_access_denied : dos_path_not_found);
        return false;
    }
    return true;
}

namespace {

// The host path and status of an existing entry (of the link itself unless links are
// followed); false, with the DOS error for a missing file or path, when there is none.
bool find_entry(std::string_view dos_path, std::string& host, struct stat& st, bool follow_links) {
    if (!resolve_path(dos_path, host)) return false;
    if ((follow_links ? ::stat(host.c_str(), &st) : ::lstat(host.c_str(), &st)) != 0) {
        set_missing_error(host, errno);
        return false;
    }
    return true;
}

}  // namespace

bool delete_file(std::string_view dos_path) {
    std::string host;
    struct stat st;
    if (!find_entry(dos_path, host, st, false)) return false;
    if (S_ISDIR(st.st_mode)) {
        set_dos_error(dos_access_denied);
        return false;
    }
    if (::unlink(host.c_str()) != 0) {
        set_dos_error_from_errno(errno);
        return false;
    }
    return true;
}

bool rename_file(std::string_view dos_from, std::string_view dos_to) {
    std::string from, to;
    if (!resolve_path(dos_from, from) || !resolve_path(dos_to, to)) return false;
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) {
        set_missing_error(from, errno);
        return false;
    }
    if (from == to) return true;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        if (host_entry_exists(to)) {
            set_dos_error(dos_access_denied);
            return false;
        }
        if (::rename(from.c_str(), to.c_str()) == 0) return true;
    }
    if (errno == EEXIST) {
        set_dos_error(dos_access_denied);
        return false;
    }
    set_missing_error(to, errno);
    return false;
}

bool replace_file(std::string_view dos_from, std::string_view dos_to) {
    std::string from, to;
    if (!resolve_path(dos_from, from) || !resolve_path(dos_to, to)) return false;
    // The rewritten file takes the old one's permissions: a private mail file stays private.
    struct stat target;
    if (::stat(to.c_str(), &target) == 0 && S_ISREG(target.st_mode))
        ::chmod(from.c_str(), target.st_mode & 07777);
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) {
        set_missing_error(errno == ENOENT && !host_entry_exists(from) ? from : to, errno);
        return false;
    }
    // Another file system: copy beside the target, then rename over it, so the target
    // is either the old file or the complete new one, and the source goes last.
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) {
        set_dos_error_from_errno(errno);
        return false;
    }
    // The replaced file keeps its own permissions.
    struct stat old_target;
    mode_t mode = ::stat(to.c_str(), &old_target) == 0 ? old_target.st_mode : st.st_mode;
    std::string temporary = parent_of(to) + "/.kvreplace." + std::to_string(::getpid());
    if (!copy_contents(from, temporary, mode)) {
        set_dos_error_from_errno(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), to.c_str()) != 0) {
        set_dos_error_from_errno(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool get_file_time(std::string_view dos_path, std::int64_t& seconds) {
    std::string host;
    struct stat st;
    if (!find_entry(dos_path, host, st, true)) return false;
    seconds = st.st_mtim.tv_sec;
    return true;
}

bool set_file_time(std::string_view dos_path, std::int64_t seconds) {
    std::string host;
    struct stat st;
    if (!find_entry(dos_path, host, st, true)) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, host.c_str(), times, 0) == 0) return true;
    // A file the user may write but does not own can still be set to the present time.
    if ((errno == EPERM || errno == EACCES) && std::llabs(seconds - static_cast<std::int64_t>(::time(nullptr))) <= 1) {
        times[1].tv_nsec = UTIME_NOW;
        if (::utimensat(AT_FDCWD, host.c_str(), times, 0) == 0) return true;
    }
    set_dos_error_from_errno(errno);
    return false;
}

namespace {
bool has_program_extension(std::string_view path) {
    if (path.size() < 5) return false;
    std::string_view ext = path.substr(path.size() - 4);
    return same_ignoring_case(ext, ".exe") || same_ignoring_case(ext, ".com");
}

bool is_regular(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_executable(const std::string& host) {
    return is_regular(host) && ::access(host.c_str(), X_OK) == 0;
}
}  // namespace

std::string resolve_program_file(std::string_view dos_path) {
    std::string host;
    if (!resolve_path(dos_path, host)) return std::string();
    if (is_executable(host)) return host;
    if (has_program_extension(dos_path)) {
        std::string bare;
        if (resolve_path(dos_path.substr(0, dos_path.size() - 4), bare) && is_executable(bare)) return bare;
    }
    set_dos_error(dos_file_not_found);
    return std::string();
}

std::string resolve_program_in(const std::string& host_directory, std::string_view name) {
    std::string host = join(host_directory, lookup_component(host_directory, std::string(name)));
    if (is_executable(host)) return host;
    if (has_program_extension(name)) {
        std::string bare_name(name.substr(0, name.size() - 4));
        std::string bare = join(host_directory, lookup_component(host_directory, bare_name));
        if (is_executable(bare)) return bare;
    }
    set_dos_error(dos_file_not_found);
    return std::string();
}

bool file_exists(std::string_view dos_path) {
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    if (is_regular(host)) return true;
    if (has_program_extension(dos_path)) {
        std::string bare;
        if (resolve_path(dos_path.substr(0, dos_path.size() - 4), bare) && is_executable(bare)) return true;
    }
    set_dos_error(dos_file_not_found);
    return false;
}

bool directory_exists(std::string_view dos_path) {
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    struct stat st;
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    set_dos_error(dos_path_not_found);
    return false;
}

std::string host_argument(const std::string& word) {
    if (word.empty()) return word;
    bool drive = word.size() >= 2 && std::isalpha(static_cast<unsigned char>(word[0])) && word[1] == ':';
    if (drive && word.size() > 2 && !is_separator(word[2])) return word;  // "a:b" names no file
    struct stat st;
    // A name the host finds as written needs nothing, and costs no directory listing.
    if (!drive && word.find('\\') == std::string::npos && ::stat(word.c_str(), &st) == 0) return word;
    int saved = dos_error();
    std::string host;
    bool ok = resolve_path(word, host);
    // Without a drive letter a word is a path only when it names something that exists:
    // "-c", "/d" or a target still to be made go to the program as they are.
    if (ok && !drive) ok = ::stat(host.c_str(), &st) == 0;
    set_dos_error(saved);
    if (!ok) return word;
    if (!drive && !is_separator(word[0])) {
        // A relative word stays relative, so the program shows the name the user gave.
        std::string cwd = host_cwd();
        if (!cwd.empty() && cwd != "/" && host.size() > cwd.size() && host.starts_with(cwd) && host[cwd.size()] == '/')
            return host.substr(cwd.size() + 1);
    }
    return host;
}

}  // namespace platform
