/*
 * Runs wait_for against real pipes, deadlines and signals and checks which WaitEnd it returns.
 * Signals come from raise before the call or from a signal_later thread, which blocks them in
 * itself so that the main thread takes them. An interrupt key ends the wait but its routine stays
 * pending until poll_interrupt runs it.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/dos/file_descriptor.h"
#include "platform/dos/interrupt.h"
#include "platform/dos/wait.h"
#include "signal_later.h"

namespace {

using namespace std::chrono_literals;
using platform::WaitEnd;
using platform::WaitRequest;
using steady = std::chrono::steady_clock;

struct Pipe {
  platform::FileDescriptor read_end, write_end;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
};

int routine_runs = 0;
void count_run() { ++routine_runs; }

TEST(Wait, EndsWhenTheDescriptorIsReadyOrTheDeadlinePasses) {
  Pipe pipe;
  WaitRequest request;
  request.fd = pipe.read_end.get();
  request.events = POLLIN;
  request.deadline = steady::now() + 40ms;
  EXPECT_EQ(platform::wait_for(request), WaitEnd::deadline);
  EXPECT_GE(steady::now(), *request.deadline);

  // With a byte to read, the far deadline just keeps a failure from hanging the test.
  ASSERT_EQ(::write(pipe.write_end.get(), "x", 1), 1);
  request.deadline = steady::now() + 10s;
  short revents = 0;
  EXPECT_EQ(platform::wait_for(request, &revents), WaitEnd::ready);
  EXPECT_TRUE(revents & POLLIN);
}

// A read that never gets data and has no deadline still ends at once on an interrupt key,
// and the routine runs only where the caller polls for it.
TEST(Wait, AnInterruptKeyEndsAWaitWithoutDeadline) {
  platform::install_interrupt(count_run);
  for (int signal_number : {SIGINT, SIGQUIT}) {
    routine_runs = 0;
    Pipe pipe;
    WaitRequest request;
    request.fd = pipe.read_end.get();
    request.events = POLLIN;
    std::thread sender = signal_later(signal_number, 50ms);
    EXPECT_EQ(platform::wait_for(request), WaitEnd::signalled) << signal_number;
    sender.join();
    EXPECT_EQ(routine_runs, 0);
    platform::poll_interrupt();
    EXPECT_EQ(routine_runs, 1);
  }
  raise(SIGINT);  // pressed before the wait began
  WaitRequest request;
  request.deadline = steady::now() + 10s;
  EXPECT_EQ(platform::wait_for(request), WaitEnd::signalled);
  // Uses up the pending interrupt, which could otherwise end a wait in a later test at once.
  platform::poll_interrupt();
}

// A handler that does nothing, not SIG_IGN: an ignored signal would not interrupt a sleeping call,
// and the default action of SIGUSR1 would end the process.
extern "C" void ignore_signal(int) {}

TEST(Wait, OtherSignalsDoNotEndItButTheExtraOneDoes) {
  struct sigaction action {
  }, before{};
  action.sa_handler = ignore_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &before);
  WaitRequest request;
  request.deadline = steady::now() + 150ms;
  std::thread sender = signal_later(SIGUSR1, 20ms);
  EXPECT_EQ(platform::wait_for(request), WaitEnd::deadline);
  sender.join();

  // Set before the wait begins and with no signal sent, so the wait has to look at the flag itself
  // or it would run to its deadline.
  static volatile std::sig_atomic_t flag = 1;
  request.extra_signal = SIGUSR1;
  request.extra_flag = &flag;
  request.deadline = steady::now() + 10s;
  EXPECT_EQ(platform::wait_for(request), WaitEnd::signalled);
  sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
