// A scratch directory for one test, removed with everything in it at the end, whatever
// rights the test took away from the files in it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The bytes of a file, empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempDir {
 public:
  // `current` makes the directory the current one at once; the destructor goes back.
  enum Where { aside, current };

  explicit TempDir(Where where = aside) {
    // Under /tmp with a valid DOS name, so that its reported form and the aliases in /tmp
    // never depend on TMPDIR or on other tests running beside this one.
    char pattern[] = "/tmp/kvXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    path_ = std::filesystem::canonical(pattern);
    if (where == current) enter();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    namespace fs = std::filesystem;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (!it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Makes the directory current; the destructor returns to the directory of before.
  void enter() {
    if (previous_.empty()) previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // Writes bytes exactly as given, creating the directories on the way.
  void write(const std::string& name, const std::string& bytes, bool executable = false) const {
    std::filesystem::path full = path_ / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
    if (executable) ::chmod(full.c_str(), 0755);
  }
  void mkdir(const std::string& name) const { std::filesystem::create_directories(path_ / name); }
  std::string read(const std::string& name) const { return read_file(*this / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
  // The names in the directory, or in a folder of it, sorted: what a run left behind.
  std::vector<std::string> names(const std::string& folder = "") const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_ / folder))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  // A file's modification time, in seconds since 1970 (-1 when it is missing).
  void set_time(const std::string& name, long seconds) const {
    struct utimbuf times {
      seconds, seconds
    };
    ::utime((*this / name).c_str(), &times);
  }
  long time_of(const std::string& name) const {
    struct stat st {};
    if (::stat((*this / name).c_str(), &st) != 0) return -1;
    return static_cast<long>(st.st_mtime);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};
