/*
 * Checks the tick counter's midnight mark, the reading of KVHOST_TIME_SCALE and the ticks counted
 * across a scaled sleep. The counter and the environment belong to the whole process, so each test
 * sets what it needs before it reads.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/clock.h"

namespace {

TEST(TickCounter, ReportsMidnightOnceAndRestartsAtZero) {
  setenv("KVHOST_TIME_SCALE", "0", 1);
  platform::set_tick_counter_for_test(platform::ticks_per_day - 2);
  platform::TickReading first = platform::read_tick_counter();
  EXPECT_GE(first.count, platform::ticks_per_day - 2);
  EXPECT_FALSE(first.midnight);
  platform::sleep_ticks(4);
  platform::TickReading after = platform::read_tick_counter();
  EXPECT_TRUE(after.midnight);
  // Two of the four ticks reach midnight, so the count restarts and stands near 2.
  EXPECT_LT(after.count, 4u);
  EXPECT_FALSE(platform::read_tick_counter().midnight);
}

TEST(TickCounter, TimeScaleSetting) {
  // Empty text or text that is not wholly a number gives 1.0, a negative number 0.0.
  const std::pair<const char*, double> cases[] = {{"0", 0.0},    {"0.5", 0.5}, {"2", 2.0}, {"", 1.0},
                                                  {"fast", 1.0}, {"-3", 0.0},  {"1x", 1.0}};
  for (auto [text, scale] : cases) {
    setenv("KVHOST_TIME_SCALE", text, 1);
    EXPECT_DOUBLE_EQ(platform::time_scale(), scale) << text;
  }
  unsetenv("KVHOST_TIME_SCALE");
  EXPECT_DOUBLE_EQ(platform::time_scale(), 1.0);
}

TEST(TickCounter, ScaledSleepIsShortButCountsItsTicks) {
  setenv("KVHOST_TIME_SCALE", "0.01", 1);
  uint64_t start = platform::tick_total();
  platform::sleep_ticks(91);  // five seconds at full scale
  uint64_t waited = platform::tick_total() - start;
  EXPECT_GE(waited, 91u);
  EXPECT_LE(waited, 92u);
  setenv("KVHOST_TIME_SCALE", "0", 1);
}

}  // namespace
