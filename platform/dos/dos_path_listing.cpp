// Directory listings behind the case-insensitive and alias lookup of one path component.
//
// Asking for many names that do not exist (the make utility trying its suffix rules, a
// clean build asking for every target before it is made, the program search in every
// PATH directory for every command) would list the same directories again and again. So
// the listings of the last few directories are kept, each under the directory's identity.
// Before a directory is read at all, short names are looked for by asking the host for each
// of their spellings, as long as those questions stay fewer than a reading of it would cost;
// a directory read once is not kept, one read again is.
//
// A listing stays correct without being read again: the kernel reports every entry created,
// removed or renamed in a watched directory (inotify), and those reports are applied to the
// listing before it is used. Reports are queued while the change is made, so once a child
// program has ended everything it did is in the queue. Only file systems whose changes all
// pass through this kernel are watched; on a network disk, or when no watch can be had, a
// listing is used again only while the directory's identity and times are unchanged, and a
// directory changed less than two seconds before it was listed is listed afresh every time,
// because a change within one tick of the file system's clock can leave those times as
// they were. A listing made within a lookup batch, in which this process changes nothing,
// needs no watch and serves that batch only: the watch is set when the directory is listed
// again in a later one.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_path_detail.h"
#include "platform/dos/dos_path_names.h"

namespace platform::path_detail {

namespace {

bool read_names(DIR* d, std::vector<std::string>& names) {
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  return true;
}

}  // namespace

bool list_names(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  read_names(d, names);
  ::closedir(d);
  return true;
}

namespace {
// Every listing made or changed takes the next mark, so a mark names one state of one listing.
std::uint64_t last_listing_mark = 0;
}  // namespace

struct Listing {
  struct Cases {
    std::string least;   // the least in byte order of the names that differ only in case
    unsigned count = 0;  // how many such names there are
  };
  dev_t dev = 0;
  ino_t ino = 0;
  int watch = -1;         // the kernel's watch on it; -1: checked by its times instead
  struct stat before {};  // without a watch: the directory just before it was listed
  bool reusable = false;  // without a watch: its times can be trusted to show a change
  bool batch_only = false;  // made within a batch, without a watch: serves until it ends
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, Cases> by_upper;
  std::uint64_t used = 0;
  std::uint64_t mark = ++last_listing_mark;

  void add(const std::string& name) {
    if (!names.insert(name).second) return;
    mark = ++last_listing_mark;
    Cases& cases = by_upper[upper(name)];
    if (cases.count++ == 0 || name < cases.least) cases.least = name;
  }
  void remove(const std::string& name) {
    if (names.erase(name) == 0) return;
    mark = ++last_listing_mark;
    std::string key = upper(name);
    auto at = by_upper.find(key);
    if (at == by_upper.end()) return;
    if (--at->second.count == 0) {
      by_upper.erase(at);
      return;
    }
    if (name != at->second.least) return;
    // Another case of the name stays: the rare removal that needs a look at all of them.
    bool first = true;
    for (const std::string& other : names) {
      if (!same_ignoring_case(other, name)) continue;
      if (first || other < at->second.least) at->second.least = other;
      first = false;
    }
  }
};

namespace {

constexpr std::size_t kept_listings = 32;

bool same_directory_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A kept listing answers for the directory as it is now: watched, made for the batch that
// lives, or unwatched and the directory's times unchanged since.
bool answers(const Listing& listing, const struct stat& now_st) {
  return listing.watch >= 0 || listing.batch_only ||
         (listing.reusable && same_directory_state(listing.before, now_st));
}

// File systems where every change is made through this kernel, so a watch sees them all
// (local ones, where a question about a name is answered without a server).
bool watch_sees_everything(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// The entry a DOS name finds in a listing.
std::string entry_for(const Listing& listing, const std::string& name) {
  if (listing.names.count(name)) return name;
  if (auto found = listing.by_upper.find(upper(name)); found != listing.by_upper.end())
    return found->second.least;
  if (name.find('~') != std::string::npos && is_valid_dos_name(name)) {
    std::vector<std::string> names(listing.names.begin(), listing.names.end());
    std::vector<std::string> dos = dos_names_of(names);
    for (std::size_t k = 0; k < names.size(); ++k)
      if (dos[k] != names[k] && same_ignoring_case(dos[k], name)) return names[k];
  }
  return std::string();
}

class Listings {
 public:
  ~Listings() {
    if (notify_ >= 0) ::close(notify_);
  }

  bool entries(const std::string& dir, const std::vector<std::string>& names,
               std::vector<std::string>& found) {
    found.assign(names.size(), std::string());
    struct stat now_st;
    const Listing* listing = nullptr;
    if (!look_at(dir, now_st, listing)) return false;
    auto key = std::make_pair(now_st.st_dev, now_st.st_ino);
    bool alias = std::any_of(names.begin(), names.end(), [](const std::string& n) {
      return n.find('~') != std::string::npos && is_valid_dos_name(n);
    });
    if (!listing && !alias) {
      // Asking for each spelling pays while all the questions put to a directory stay
      // fewer than reading it once would cost; then it is read.
      if (probed_.size() > 4096) probed_.clear();
      std::size_t& spent = probed_[key];
      if (probe(dir, now_st, spent, names, found)) return true;
      // A directory read once is not kept: keeping its listing pays only when it is asked
      // for again, as one asked for enough to be read at last will be.
      if (spent == 0 && asked_.insert(key).second) {
        if (asked_.size() > 4096) asked_.clear();
        return scan(dir, names, found);
      }
    }
    if (!listing) listing = of(dir);
    if (!listing) return false;
    for (std::size_t k = 0; k < names.size(); ++k) found[k] = entry_for(*listing, names[k]);
    return true;
  }

  // The entries from a kept listing that answers for the directory now; false, with nothing
  // read or asked, when there is none.
  bool kept_entries(const std::string& dir, const std::vector<std::string>& names,
                    std::vector<std::string>& found, std::uint64_t* mark) {
    struct stat now_st;
    const Listing* listing = nullptr;
    if (!look_at(dir, now_st, listing) || !listing) return false;
    if (mark) *mark = listing->mark;
    found.resize(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) found[k] = entry_for(*listing, names[k]);
    return true;
  }

  std::uint64_t kept_mark(const std::string& dir) {
    struct stat now_st;
    const Listing* listing = nullptr;
    if (!look_at(dir, now_st, listing) || !listing) return 0;
    return listing->mark;
  }

  void begin_batch() { ++batch_depth_; }
  void end_batch() {
    if (--batch_depth_ > 0) return;
    batch_applied_ = false;
    batch_states_.clear();
    if (listed_in_a_batch_.size() > 4096) listed_in_a_batch_.clear();
    for (auto at = by_identity_.begin(); at != by_identity_.end();) {
      if (!at->second->batch_only) {
        ++at;
        continue;
      }
      listed_in_a_batch_.insert(at->first);
      at = by_identity_.erase(at);
    }
  }

 private:
  // The change reports taken in (once a batch), the directory's state in `now_st`, and in
  // `kept` its kept listing when one answers for it now (one that no longer does is
  // dropped); false when the directory cannot be looked at.
  bool look_at(const std::string& dir, struct stat& now_st, const Listing*& kept) {
    if (batch_depth_ == 0 || !batch_applied_) {
      apply_reports();
      batch_applied_ = batch_depth_ > 0;
    }
    kept = nullptr;
    if (!directory_state(dir, now_st)) return false;
    auto key = std::make_pair(now_st.st_dev, now_st.st_ino);
    if (auto at = by_identity_.find(key); at != by_identity_.end()) {
      Listing& k = *at->second;
      if (answers(k, now_st)) {
        k.used = ++clock_;
        kept = &k;
      } else {
        drop(key);
      }
    }
    return true;
  }

  // The directory's identity and times; within a batch as they were at its first lookup
  // there. False for a directory that was removed (no links left): it holds nothing any more.
  bool directory_state(const std::string& dir, struct stat& st) {
    if (batch_depth_ > 0) {
      if (auto kept = batch_states_.find(dir); kept != batch_states_.end()) {
        st = kept->second;
        return true;
      }
    }
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink == 0) return false;
    if (batch_depth_ > 0) batch_states_[dir] = st;
    return true;
  }

  // One pass over the directory, each entry compared with every name.
  static bool scan(const std::string& dir, const std::vector<std::string>& names,
                   std::vector<std::string>& found) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::vector<bool> exact(names.size(), false);
    while (struct dirent* e = ::readdir(d)) {
      std::string_view entry = e->d_name;
      if (entry == "." || entry == "..") continue;
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (exact[k] || !same_ignoring_case(entry, names[k])) continue;
        if (entry == names[k]) {
          exact[k] = true;
          found[k] = names[k];
        } else if (found[k].empty() || entry < std::string_view(found[k])) {
          found[k].assign(entry);
        }
      }
    }
    ::closedir(d);
    return true;
  }

  // Asks the host for each spelling of each name that the case rule takes for it, when
  // these and the questions spent on the directory before are fewer than reading it would
  // cost (short names in a directory of thousands of entries: a program searched for in a
  // large build directory, a target that is no file). The result is the scan's: the exact
  // name, else the least in byte order of the others. False, with nothing asked, when it
  // would cost more or a name is not one entry's name.
  static bool probe(const std::string& dir, const struct stat& dir_st, std::size_t& spent,
                    const std::vector<std::string>& names, std::vector<std::string>& found) {
    // The bytes the case rule takes for one another, under the byte they all are in upper case.
    std::array<std::string, 256> alike;
    for (int b = 1; b < 256; ++b) alike[static_cast<unsigned char>(upper_char(static_cast<char>(b)))] += static_cast<char>(b);
    // For each byte of each name, every byte the case rule takes for it.
    std::vector<std::vector<const std::string*>> spellings(names.size());
    std::size_t asks = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string& name = names[k];
      if (name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return false;
      std::size_t count = 1;
      for (char c : name) {
        const std::string& same = alike[static_cast<unsigned char>(upper_char(c))];
        spellings[k].push_back(&same);
        count *= same.size();
        if (count > 4096) return false;
      }
      if (!name.empty() && std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(k), name) ==
                               names.begin() + static_cast<std::ptrdiff_t>(k))
        asks += count;
    }
    // A question costs about what reading two entries does, and an entry takes about 32
    // bytes of a directory's size.
    if (static_cast<off_t>((spent + asks) * 2 * 32) >= dir_st.st_size) return false;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Only a local file system answers a question that cheaply; a network disk asks its
    // server each time.
    if (!watch_sees_everything(fd)) {
      ::close(fd);
      return false;
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string& name = names[k];
      if (name.empty()) continue;
      auto earlier = std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(k), name);
      if (earlier != names.begin() + static_cast<std::ptrdiff_t>(k)) {
        found[k] = found[static_cast<std::size_t>(earlier - names.begin())];
        continue;
      }
      const std::vector<const std::string*>& same = spellings[k];
      std::vector<std::size_t> choice(name.size(), 0);
      std::string spelling;
      for (const std::string* options : same) spelling += (*options)[0];
      for (;;) {
        struct stat st;
        if (::fstatat(fd, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
          if (spelling == name) {
            found[k] = name;
            break;
          }
          if (found[k].empty() || spelling < found[k]) found[k] = spelling;
        }
        // The next spelling: the choices counted like the digits of a number.
        std::size_t i = 0;
        for (; i < name.size(); ++i) {
          if (++choice[i] < same[i]->size()) {
            spelling[i] = (*same[i])[choice[i]];
            break;
          }
          choice[i] = 0;
          spelling[i] = (*same[i])[0];
        }
        if (i == name.size()) break;
      }
    }
    ::close(fd);
    spent += asks;
    return true;
  }

  const Listing* of(const std::string& dir) {
    struct stat now_st;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The directory read is the one opened, whatever the path named a moment ago.
    if (::fstat(fd, &now_st) != 0) {
      ::close(fd);
      return nullptr;
    }
    drop(std::make_pair(now_st.st_dev, now_st.st_ino));
    return fresh(fd, now_st);
  }

  // A new listing of the open directory (the descriptor is used up).
  const Listing* fresh(int fd, const struct stat& now_st) {
    if (by_identity_.size() >= kept_listings) drop_least_used();
    auto listing = std::make_unique<Listing>();
    listing->dev = now_st.st_dev;
    listing->ino = now_st.st_ino;
    // Within a batch this process changes nothing: a listing made there serves until the
    // batch ends without a watch (whose removal, at the latest when the program ends, waits
    // out a grace period of the kernel's, at times longer than a whole make that found
    // nothing to do). A directory listed again in a later batch is watched. The watch comes
    // before the reading: a change made meanwhile is reported after it and applied in
    // order, so the listing ends as the directory is.
    auto key = std::make_pair(now_st.st_dev, now_st.st_ino);
    listing->batch_only = batch_depth_ > 0 && !listed_in_a_batch_.count(key);
    listing->watch = listing->batch_only ? -1 : watch(fd);
    std::time_t listed_at = std::time(nullptr);
    DIR* d = ::fdopendir(fd);
    if (!d) {
      ::close(fd);
      if (listing->watch >= 0) forget_watch(listing->watch);
      return nullptr;
    }
    std::vector<std::string> names;
    read_names(d, names);
    ::closedir(d);
    listing->names.reserve(names.size());
    listing->by_upper.reserve(names.size());
    for (const std::string& name : names) listing->add(name);
    listing->before = now_st;
    listing->reusable = now_st.st_mtim.tv_sec + 2 <= listed_at && now_st.st_ctim.tv_sec + 2 <= listed_at;
    listing->used = ++clock_;
    Listing* kept = listing.get();
    if (kept->watch >= 0) by_watch_[kept->watch] = key;
    by_identity_[key] = std::move(listing);
    return kept;
  }

  int watch(int fd) {
    if (!watch_sees_everything(fd)) return -1;
    if (notify_ < 0) notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0) return -1;
    // The watch is set through the open descriptor, so it is on the very directory read.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    int w = ::inotify_add_watch(
        notify_, self.c_str(),
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR);
    if (w < 0) return -1;
    // Two listings under one watch would mean the identity was reused: start afresh.
    if (auto old = by_watch_.find(w); old != by_watch_.end()) drop(old->second);
    return w;
  }

  void forget_watch(int w) {
    ::inotify_rm_watch(notify_, w);
    by_watch_.erase(w);
  }

  void drop(std::pair<dev_t, ino_t> key) {
    auto at = by_identity_.find(key);
    if (at == by_identity_.end()) return;
    if (at->second->watch >= 0) forget_watch(at->second->watch);
    by_identity_.erase(at);
  }

  void drop_least_used() {
    auto least = std::min_element(by_identity_.begin(), by_identity_.end(), [](const auto& a, const auto& b) {
      return a.second->used < b.second->used;
    });
    if (least != by_identity_.end()) drop(least->first);
  }

  void drop_all() {
    while (!by_identity_.empty()) drop(by_identity_.begin()->first);
  }

  // Applies what the kernel has reported since the last look.
  void apply_reports() {
    if (notify_ < 0) return;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (bool drained = false; !drained;) {
      ssize_t n = ::read(notify_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // nothing more (EAGAIN)
      // A read takes every report that fits: one that left room for the longest report took
      // all there were, and another read would only say so.
      drained = static_cast<std::size_t>(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buffer;
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<struct inotify_event*>(p);
        p += sizeof(struct inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) {
          drop_all();  // reports were lost
          continue;
        }
        auto key = by_watch_.find(event->wd);
        if (key == by_watch_.end()) continue;
        auto listing = by_identity_.find(key->second);
        if (listing == by_identity_.end()) continue;
        if (event->mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
          drop(key->second);
          continue;
        }
        if (event->len == 0) continue;
        std::string name(event->name);
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) listing->second->add(name);
        if (event->mask & (IN_DELETE | IN_MOVED_FROM)) listing->second->remove(name);
      }
    }
  }

  int notify_ = -1;
  int batch_depth_ = 0;                                        // LookupBatch objects alive
  bool batch_applied_ = false;                                 // the reports were taken in within the batch
  std::unordered_map<std::string, struct stat> batch_states_;  // directories met in the batch
  std::uint64_t clock_ = 0;
  std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Listing>> by_identity_;
  std::unordered_map<int, std::pair<dev_t, ino_t>> by_watch_;
  std::set<std::pair<dev_t, ino_t>> asked_;  // directories read once without a listing kept
  std::map<std::pair<dev_t, ino_t>, std::size_t> probed_;  // the questions put to each directory
  std::set<std::pair<dev_t, ino_t>> listed_in_a_batch_;    // listed for a batch that ended
};

Listings& listings() {
  static Listings kept;
  return kept;
}

}  // namespace

}  // namespace platform::path_detail

namespace platform {

LookupBatch::LookupBatch() { path_detail::listings().begin_batch(); }
LookupBatch::~LookupBatch() { path_detail::listings().end_batch(); }

}  // namespace platform

namespace platform::path_detail {

bool entries_for(const std::string& dir, const std::vector<std::string>& names,
                 std::vector<std::string>& found) {
  return listings().entries(dir, names, found);
}

bool kept_entries_for(const std::string& dir, const std::vector<std::string>& names,
                      std::vector<std::string>& found, std::uint64_t* mark) {
  return listings().kept_entries(dir, names, found, mark);
}

std::uint64_t kept_listing_mark(const std::string& dir) { return listings().kept_mark(dir); }

std::string lookup_component(const std::string& dir, const std::string& name) {
  if (host_entry_exists(join(dir, name))) return name;
  std::vector<std::string> found;
  if (!entries_for(dir, {name}, found) || found[0].empty()) return name;
  return found[0];
}

}  // namespace platform::path_detail
