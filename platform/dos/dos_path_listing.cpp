// Directory listings behind the case-insensitive and alias lookup of one path component.
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unordered_map>

#include "platform/dos/dos_path_detail.h"
#include "platform/dos/dos_path_names.h"

namespace platform::path_detail {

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

namespace {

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

}  // namespace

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

}  // namespace platform::path_detail
