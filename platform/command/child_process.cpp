#include "platform/command/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/dos/file_descriptor.h"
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

pid_t spawn_child(const std::string& path, const std::vector<std::string>& argv, const ChildIo& io,
                  char* const* envp, int& start_errno) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> sh_args;  // the same, run by /bin/sh
  sh_args.push_back(const_cast<char*>("sh"));
  sh_args.push_back(const_cast<char*>(path.c_str()));
  for (std::size_t k = 1; k < argv.size(); ++k) sh_args.push_back(const_cast<char*>(argv[k].c_str()));
  sh_args.push_back(nullptr);
  char* const* env = envp ? envp : environ;

  int report[2];  // the child writes its exec failure here; a successful exec closes it
  if (::pipe2(report, O_CLOEXEC) != 0) {
    start_errno = errno;
    return -1;
  }
  FileDescriptor report_read(report[0]), report_write(report[1]);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    start_errno = errno;
    return -1;
  }
  if (pid == 0) {
    ::close(report[0]);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP, SIGTTOU, SIGTTIN})
      sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (io.in >= 0 && io.in != 0) ::dup2(io.in, 0);
    if (io.out >= 0 && io.out != 1) ::dup2(io.out, 1);
    ::execve(path.c_str(), args.data(), env);
    if (errno == ENOEXEC) ::execve("/bin/sh", sh_args.data(), env);
    int err = errno;
    ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  report_write.reset();
  int err = 0;
  ssize_t n;
  do { n = ::read(report_read.get(), &err, sizeof err); } while (n < 0 && errno == EINTR);
  report_read.reset();
  if (n == sizeof err) {
    wait_child(pid);
    start_errno = err;
    return -1;
  }
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform
