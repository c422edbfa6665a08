/*
 * Checks that an interrupt signal is at first only recorded, and that the installed routine runs
 * later, from a delay or a poll. The tests share the counter routine_runs, so it is zeroed before
 * each signal is sent.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/dos/clock.h"
#include "platform/dos/interrupt.h"
#include "signal_later.h"

namespace {

int routine_runs = 0;
void count_run() { ++routine_runs; }

TEST(InterruptKeys, EndADelayAtOnceAndRunTheRoutineThere) {
  for (int signal_number : {SIGINT, SIGQUIT}) {
    setenv("KVHOST_TIME_SCALE", "1", 1);
    platform::install_interrupt(count_run);
    routine_runs = 0;
    auto start = std::chrono::steady_clock::now();
    // The signal comes from another thread because this one is inside the delay by then; ending
    // near 0.1 seconds instead of ten keeps the wait well under the limit of three.
    std::thread sender = signal_later(signal_number, std::chrono::milliseconds(100));
    platform::sleep_ticks(182);  // ten seconds
    sender.join();
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(3)) << signal_number;
    EXPECT_EQ(routine_runs, 1) << signal_number;
    EXPECT_FALSE(platform::interrupt_pending());
  }
  setenv("KVHOST_TIME_SCALE", "0", 1);
}

TEST(InterruptKeys, AreRecordedUntilPolled) {
  platform::install_interrupt(count_run);
  routine_runs = 0;
  raise(SIGINT);
  EXPECT_TRUE(platform::interrupt_pending());
  EXPECT_EQ(routine_runs, 0);  // the handler itself only records
  platform::poll_interrupt();
  EXPECT_EQ(routine_runs, 1);
  platform::poll_interrupt();
  EXPECT_EQ(routine_runs, 1);
}

}  // namespace
