/*
 * Replaces the four terminal hooks with lambdas that append a word to one shared string, so that
 * each test can compare the exact order of calls. The fixture empties that string before it
 * installs the hooks and removes them after the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/command/child_process.h"
#include "platform/dos/clock.h"
#include "platform/dos/terminal_hooks.h"

namespace {

std::string calls;

// Records the order in which the DOS layer reaches the terminal.
class TerminalHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    platform::install_terminal_hooks({[] { calls += "flush "; }, [] { calls += "release "; },
                                      [] { calls += "reclaim "; }, [] { calls += "bell "; }});
  }
  void TearDown() override { platform::remove_terminal_hooks(); }
};

TEST_F(TerminalHooksTest, ChildGuardsHandTheTerminalBackOnceAndTakeItAgain) {
  {
    platform::ChildGuard outer;
    {
      platform::ChildGuard inner;  // a printer pipe inside a command line
    }
    // Still one word: neither making nor destroying the inner guard reached the terminal.
    EXPECT_EQ(calls, "release ");
  }
  EXPECT_EQ(calls, "release reclaim ");
}

TEST_F(TerminalHooksTest, SleepBringsTheTerminalUpToDateOnlyWhenItWaits) {
  setenv("KVHOST_TIME_SCALE", "0", 1);
  platform::sleep_ticks(0);
  EXPECT_EQ(calls, "");
  platform::sleep_ticks(2);
  EXPECT_EQ(calls, "flush ");
  unsetenv("KVHOST_TIME_SCALE");
}

}  // namespace
