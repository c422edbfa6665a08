/*
 * Counts ticks by adding three parts: the local time of day read once at the first use, the
 * monotonic time since then, and the ticks that shortened sleeps skipped. Readings and sleeps work
 * on the same state, which starts itself on demand. Since the wall clock is not read again, a
 * later change to the system's time does not move the counter.
 */
#include "platform/dos/clock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "platform/dos/interrupt.h"
#include "platform/dos/terminal_hooks.h"
#include "platform/dos/wait.h"

namespace platform {

namespace {

using steady = std::chrono::steady_clock;

struct Clock {
  bool started = false;
  steady::time_point origin;
  double origin_ticks = 0;  // ticks since midnight (plus whole days) at the origin
  double skipped = 0;       // ticks that scaled sleeps did not spend for real
  uint64_t last_day = 0;    // day of the previous reading, for the midnight flag
};

Clock clock_state;

double ticks_since_midnight_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  return seconds * ticks_per_second;
}

void start_clock() {
  if (clock_state.started) return;
  clock_state.started = true;
  clock_state.origin = steady::now();
  clock_state.origin_ticks = ticks_since_midnight_now();
  clock_state.last_day = 0;
}

double exact_ticks() {
  start_clock();
  std::chrono::duration<double> elapsed = steady::now() - clock_state.origin;
  return clock_state.origin_ticks + elapsed.count() * ticks_per_second + clock_state.skipped;
}

}  // namespace

uint64_t tick_total() { return static_cast<uint64_t>(std::floor(exact_ticks())); }

TickReading read_tick_counter() {
  uint64_t total = tick_total();
  // The total is not wrapped; a total of 1573050 gives count 10 on day 1. Storing the day below
  // makes the flag true once per change of day.
  uint64_t day = total / ticks_per_day;
  TickReading reading{static_cast<uint32_t>(total % ticks_per_day), day != clock_state.last_day};
  clock_state.last_day = day;
  return reading;
}

double time_scale() {
  const char* text = std::getenv("KVHOST_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  double scale = std::strtod(text, &end);
  // The whole text must be a number: "0.5x" counts as unset, while "-2" becomes 0.
  if (end == text || *end != '\0' || !std::isfinite(scale)) return 1.0;
  return scale < 0 ? 0.0 : scale;
}

void sleep_ticks(uint32_t ticks) {
  poll_interrupt();
  if (ticks == 0) return;
  terminal_hook::flush();
  double target = exact_ticks() + ticks;
  double seconds = ticks / ticks_per_second * time_scale();
  if (seconds > 0) {
    auto deadline =
        steady::now() + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));
    // A signalled wait returns before any skipped ticks are credited, so the counter shows just
    // the time really spent.
    if (wait_for(WaitRequest{.deadline = deadline}) == WaitEnd::signalled) {
      poll_interrupt();
      return;
    }
  }
  // A shortened sleep moves the counter on by the ticks it did not spend.
  double now = exact_ticks();
  // The small extra keeps rounding from leaving the floored count one tick short of the target.
  if (now < target) clock_state.skipped += target - now + 1e-6;
  poll_interrupt();
}

void set_tick_counter_for_test(uint32_t count) {
  start_clock();
  clock_state.origin = steady::now();
  clock_state.origin_ticks = count;
  clock_state.skipped = 0;
  clock_state.last_day = 0;
}

}  // namespace platform
