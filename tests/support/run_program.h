// Runs a real program of the package in a directory and collects what it wrote to its
// standard output and error, and its status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct Output {
  int status = -1;  // the exit status, or 128 plus the signal that ended the program
  std::string out;
  std::string err;
};

struct RunOptions {
  // NAME=value settings added to (or, with an empty value, removed from) the environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::string input;  // the standard input
  // Drops root's rights to the user nobody, so that permissions bind (no effect unless root).
  bool as_nobody = false;
  // When given, files cannot grow past this size. SIGXFSZ is at its default, as a shell
  // leaves it: each program must make such a write fail rather than die of it.
  rlim_t file_size_limit = RLIM_INFINITY;
  // Signals the program starts with ignored, as a caller may leave them.
  std::vector<int> ignored_signals;
};

// A program that is still running.
struct Child {
  pid_t pid = -1;
  int out_fd = -1, err_fd = -1;
};

namespace run_program_detail {

constexpr uid_t nobody = 65534;

// A file of no name: it goes when its last descriptor is closed.
inline int anonymous_file(const std::string& bytes = "") {
  char name[] = "/tmp/kvrunXXXXXX";
  int fd = ::mkostemp(name, O_CLOEXEC);
  if (fd < 0) std::abort();
  ::unlink(name);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// The reading end of a pipe, its writing end in `writer`; neither reaches another program.
inline int pipe_from(int& writer) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  writer = fds[1];
  return fds[0];
}

// Reads both pipes to their end; they are pipes, not files, so that a limit on the size of
// the program's files does not bind its messages.
inline void drain(Child& child, Output& o) {
  pollfd fds[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
  std::string* into[2] = {&o.out, &o.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// The program as nobody can start it: the build may lie under a folder only its owner can
// enter, so each test process copies it once into a world-readable folder of its own. A copy
// of one fixed name would be replaced under another process's running copy ("Text file busy").
class CopyForNobody {
 public:
  explicit CopyForNobody(const std::string& program) {
    namespace fs = std::filesystem;
    char name[] = "/tmp/kvnobodyXXXXXX";
    if (!::mkdtemp(name)) std::abort();
    folder_ = name;
    const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder_, readable);
    path_ = (folder_ / fs::path(program).filename()).string();
    fs::copy_file(program, path_);
    fs::permissions(path_, readable);
  }
  ~CopyForNobody() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

inline const std::string& copy_for_nobody(const std::string& program) {
  static std::map<std::string, std::unique_ptr<CopyForNobody>> copies;
  auto& copy = copies[program];
  if (!copy) copy = std::make_unique<CopyForNobody>(program);
  return copy->path();
}

}  // namespace run_program_detail

// Starts the program with the arguments in the directory.
inline Child start_program(const std::string& dir, const std::string& program,
                           const std::vector<std::string>& args, const RunOptions& options = {}) {
  namespace detail = run_program_detail;
  const bool drop_rights = options.as_nobody && ::geteuid() == 0;
  const std::string binary = drop_rights ? detail::copy_for_nobody(program) : program;
  const int in = detail::anonymous_file(options.input);
  int out = -1, err = -1;
  Child child;
  child.out_fd = detail::pipe_from(out);
  child.err_fd = detail::pipe_from(err);
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  child.pid = ::fork();
  if (child.pid == 0) {
    for (const auto& [name, value] : options.env) {
      if (value.empty()) ::unsetenv(name.c_str());
      else ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    if (drop_rights && (::setgid(detail::nobody) != 0 || ::setuid(detail::nobody) != 0)) ::_exit(121);
    for (int s : options.ignored_signals) ::signal(s, SIG_IGN);
    if (options.file_size_limit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_DFL);
      struct rlimit limit = {options.file_size_limit, options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
    }
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(122);
  }
  ::close(in);
  ::close(out);
  ::close(err);
  return child;
}

// Collects what the program writes until it ends. Until then a program started with
// start_program waits once it has written a pipe's worth.
inline Output finish_program(Child child) {
  Output o;
  run_program_detail::drain(child, o);
  int raw = 0;
  ::waitpid(child.pid, &raw, 0);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return o;
}

inline Output run_program(const std::string& dir, const std::string& program,
                          const std::vector<std::string>& args, const RunOptions& options = {}) {
  return finish_program(start_program(dir, program, args, options));
}
