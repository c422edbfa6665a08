// The BIOS clock: a tick counter at 18.2 Hz, counting from midnight and restarting at 0 after
// 0x1800B0 ticks, with a midnight flag that the next reading reports. It runs from the
// monotonic clock; sleeping for ticks is scaled by KVHOST_TIME_SCALE (0 makes every wait
// instant while the counter still moves on by the ticks waited).
#pragma once
#include <cstdint>

namespace platform {

constexpr uint32_t ticks_per_day = 0x1800B0;
constexpr double ticks_per_second = 1193180.0 / 65536.0;

struct TickReading {
  uint32_t count;  // ticks since midnight
  bool midnight;   // the counter passed midnight since the previous reading
};

// BIOS time service 0x00: reads the counter and clears the midnight flag.
TickReading read_tick_counter();

// Sleeps for the given number of ticks (no busy loop). The terminal is brought up to date
// first; an interrupt key ends the sleep at once and its routine runs.
void sleep_ticks(uint32_t ticks);

// A count that never wraps, for tests that measure how long a wait lasted in ticks.
uint64_t tick_total();

// The factor of KVHOST_TIME_SCALE (1 when unset or not a number, never negative).
double time_scale();

// Test hook: from now on the counter reads `count`, with no midnight pending.
void set_tick_counter_for_test(uint32_t count);

}  // namespace platform
