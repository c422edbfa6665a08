#include "platform/command/child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/dos/running_children.h"
#include "platform/dos/terminal_hooks.h"

extern char** environ;

namespace platform {

namespace {
struct ChildState {
  int depth = 0;
  struct sigaction old_int {};
  struct sigaction old_quit {};
  struct sigaction old_pipe {};
  bool had_terminal = false;  // this process group was the terminal's foreground
};
ChildState child_state;
}  // namespace

ChildGuard::ChildGuard() {
  if (child_state.depth++ > 0) return;
  std::fflush(nullptr);
  terminal_hook::release();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &child_state.old_int);
  sigaction(SIGQUIT, &ignore, &child_state.old_quit);
  // A printer that ends early must not take this program with it.
  sigaction(SIGPIPE, &ignore, &child_state.old_pipe);
  child_state.had_terminal = ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

ChildGuard::~ChildGuard() {
  if (--child_state.depth > 0) return;
  sigaction(SIGINT, &child_state.old_int, nullptr);
  sigaction(SIGQUIT, &child_state.old_quit, nullptr);
  sigaction(SIGPIPE, &child_state.old_pipe, nullptr);
  // An interactive shell takes the terminal for its own jobs; take it back if it left
  // it with them, or the next key read would stop this program.
  if (child_state.had_terminal && ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  terminal_hook::reclaim();
}

namespace {

// A process that ignores SIGCHLD has its children reaped by the kernel, and none could be
// waited for: whoever started this program may have left it so. It goes back to its default.
void take_back_child_exits() {
  struct sigaction now {};
  if (sigaction(SIGCHLD, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) return;
  now.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &now, nullptr);
}

// The signals a child starts with at their defaults: every one but those this process was
// left to ignore by whoever started it (found so at its first child start), which pass on
// to the child as a shell passes them; the signals this program catches or ignores for
// itself are always among the defaults, and so is SIGCHLD (above). Naming them all costs
// the start one call for each, where a signal left out costs it a question and, unless
// ignored, a second call.
const sigset_t& child_default_signals() {
  static const sigset_t defaults = [] {
    take_back_child_exits();
    sigset_t set;
    sigemptyset(&set);
    sigset_t own;
    sigemptyset(&own);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP, SIGTTOU, SIGTTIN, SIGXFSZ}) sigaddset(&own, s);
    for (int s = 1; s < NSIG; ++s) {
      if (s == SIGKILL || s == SIGSTOP) continue;
      struct sigaction now {};
      if (sigaction(s, nullptr, &now) != 0) continue;  // one the C library keeps for itself
      if (now.sa_handler == SIG_IGN && !sigismember(&own, s)) continue;
      sigaddset(&set, s);
    }
    return set;
  }();
  return defaults;
}

// How every child starts: the signals at their defaults as above, nothing blocked, and the
// standard input and output the caller chose.
class SpawnSettings {
 public:
  explicit SpawnSettings(const ChildIo& io) {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &child_default_signals());
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (io.in >= 0 && io.in != 0) posix_spawn_file_actions_adddup2(&actions_, io.in, 0);
    if (io.out >= 0 && io.out != 1) posix_spawn_file_actions_adddup2(&actions_, io.out, 1);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // 0 with the child's id, else the error number of the start (ENOENT, ENOEXEC, ...).
  int spawn(pid_t& pid, const char* path, char* const* argv, char* const* envp) const {
    TerminationSignalsHeld held;  // no handler finds a child started but not yet noted
    int error = posix_spawn(&pid, path, &actions_, &attributes_, argv, envp);
    if (error == 0) note_running_child(pid);
    return error;
  }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

std::vector<char*> pointers(const std::vector<std::string>& words) {
  std::vector<char*> list;
  for (const auto& w : words) list.push_back(const_cast<char*>(w.c_str()));
  list.push_back(nullptr);
  return list;
}

}  // namespace

pid_t spawn_child(const std::string& path, const std::vector<std::string>& argv, const ChildIo& io,
                  char* const* envp, int& start_errno) {
  std::vector<char*> args = pointers(argv);
  char* const* env = envp ? envp : environ;
  SpawnSettings settings(io);
  // Our buffered output goes first, so that it comes before the child's.
  std::fflush(nullptr);
  pid_t pid = -1;
  int error = settings.spawn(pid, path.c_str(), args.data(), env);
  if (error == ENOEXEC) {
    // A file without the magic of a program is a script for /bin/sh.
    std::vector<std::string> sh_argv = {"sh", path};
    sh_argv.insert(sh_argv.end(), argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    std::vector<char*> sh_args = pointers(sh_argv);
    error = settings.spawn(pid, "/bin/sh", sh_args.data(), env);
  }
  if (error != 0) {
    start_errno = error;
    return -1;
  }
  return pid;
}

int wait_child(pid_t pid) {
  // Waited for without being reaped, so that its id cannot pass to another process while a
  // termination handler may still signal it.
  siginfo_t ended{};
  int waited;
  do {
    waited = ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
  } while (waited < 0 && errno == EINTR);
  TerminationSignalsHeld held;
  forget_running_child(pid);
  if (waited < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform
