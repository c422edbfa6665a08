// How every child program starts: default signals, nothing blocked, the caller's choice of
// standard input and output, the environment given, and the start errors reported at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/command/child_process.h"
#include "platform/command/command.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace platform;

namespace {

const int reset_signals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP, SIGTTOU, SIGTTIN, SIGXFSZ};

// A mask line of /proc/<pid>/status ("SigIgn:\t0000000000001000") as a number.
unsigned long long status_mask(const std::string& status, const std::string& field) {
  std::size_t at = status.find("\n" + field + ":\t");
  if (at == std::string::npos) return ~0ull;
  return std::strtoull(status.c_str() + at + field.size() + 3, nullptr, 16);
}

// While it lives, this process ignores the signals a child must get back and blocks SIGHUP
// and SIGUSR1, so that a child that inherited either would show it.
class HostileSignals {
 public:
  HostileSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t k = 0; k < std::size(reset_signals); ++k) sigaction(reset_signals[k], &ignore, &old_[k]);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGHUP);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &old_mask_);
  }
  ~HostileSignals() {
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    for (std::size_t k = 0; k < std::size(reset_signals); ++k) sigaction(reset_signals[k], &old_[k], nullptr);
  }

 private:
  struct sigaction old_[std::size(reset_signals)]{};
  sigset_t old_mask_{};
};

// Every way a program is started: the child start itself, the interpreter's line, the
// direct start that forj and the client use.
TEST(ChildProcess, EveryStartResetsSignalsAndClearsTheMask) {
  TempDir dir{TempDir::current};
  ScopedEnv path("PATH", "/usr/bin:/bin");
  const std::vector<std::pair<const char*, std::function<void()>>> starts = {
      {"spawn_child",
       [&] {
         int out = ::open((dir / "status.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         int start_errno = 0;
         pid_t pid =
             spawn_child("/bin/cat", {"cat", "/proc/self/status"}, ChildIo{-1, out}, nullptr, start_errno);
         ::close(out);
         ASSERT_GT(pid, 0) << start_errno;
         EXPECT_EQ(wait_child(pid), 0);
       }},
      {"run_command_line", [] { EXPECT_EQ(run_command_line("cat /proc/self/status > status.txt"), 0); }},
      {"start_program",
       [] {
         StartResult result;
         EXPECT_EQ(start_program({"sh", "-c", "cat /proc/self/status > status.txt"}, result), 0);
         EXPECT_EQ(result, StartResult::started);
       }},
  };
  for (const auto& [name, start] : starts) {
    std::filesystem::remove(dir / "status.txt");
    {
      HostileSignals hostile;
      start();
    }
    std::string status = read_file(dir / "status.txt");
    EXPECT_EQ(status_mask(status, "SigBlk"), 0u) << name;
    unsigned long long ignored = status_mask(status, "SigIgn");
    for (int s : reset_signals) EXPECT_EQ(ignored & (1ull << (s - 1)), 0u) << name << ": signal " << s;
  }
}

TEST(ChildProcess, InputOutputAndEnvironmentAreTheCallersChoice) {
  TempDir dir{TempDir::current};
  dir.write("in.txt", "through standard input\n");
  int in = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
  int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::string setting = "KV_CHILD=given";
  char* env[] = {setting.data(), nullptr};
  int start_errno = 0;
  pid_t pid = spawn_child("/bin/sh", {"sh", "-c", "cat; echo $KV_CHILD"}, ChildIo{in, out}, env, start_errno);
  ::close(in);
  ::close(out);
  ASSERT_GT(pid, 0) << start_errno;
  EXPECT_EQ(wait_child(pid), 0);
  EXPECT_EQ(read_file(dir / "out.txt"), "through standard input\ngiven\n");
}

TEST(ChildProcess, ScriptWithoutMagicRunsByShAndStartErrorsComeBackAtOnce) {
  TempDir dir{TempDir::current};
  dir.write("script", "echo \"run by sh with $1\" > out.txt\nexit 4\n", true);
  dir.write("plain.txt", "");
  int start_errno = 0;
  pid_t pid = spawn_child(dir / "script", {"script", "its argument"}, ChildIo{}, nullptr, start_errno);
  ASSERT_GT(pid, 0) << start_errno;
  EXPECT_EQ(wait_child(pid), 4);
  EXPECT_EQ(read_file(dir / "out.txt"), "run by sh with its argument\n");

  struct {
    std::string path;
    int error;
  } failures[] = {{dir / "missing", ENOENT}, {dir / "plain.txt", EACCES}};
  for (const auto& f : failures) {
    start_errno = 0;
    EXPECT_EQ(spawn_child(f.path, {"x"}, ChildIo{}, nullptr, start_errno), -1) << f.path;
    EXPECT_EQ(start_errno, f.error) << f.path;
  }
  // A child that ends by a signal.
  pid = spawn_child("/bin/sh", {"sh", "-c", "kill -TERM $$"}, ChildIo{}, nullptr, start_errno);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_child(pid), 128 + SIGTERM);
}

}  // namespace
