// The file browser on one file, in one of two ways:
//   browse_bench show FILE   the browser on the real terminal, left with Esc (the driver in
//                            bench/browse_bench times its first screen beside less's)
//   browse_bench keys FILE   scripted keys: arrows at the start, PgDn to the end with arrows on
//                            the way, arrows at the end, PgUp back to the start; prints the
//                            time of the slowest and of the median key of each kind, the
//                            time to the first screen, and the memory at the first screen and
//                            after the whole file was walked
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/console/speaker.h"
#include "platform/console/terminal.h"
#include "winlib/browse_file.h"
#include "winlib/screen.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace keys = platform::keys;

// A field of /proc/self/status, in kilobytes.
long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

double mib(long kb) { return static_cast<double>(kb) / 1024.0; }

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Decides each next key from what the last one did: a beep says the walk hit an end.
class Walk {
 public:
  void at_wait() {
    const Clock::time_point now = Clock::now();
    if (waits_++ == 0) {
      first_screen_ = now - start_;
      first_screen_kb_ = status_kb("VmHWM:");
    } else {
      times_[last_key_].push_back(now - key_taken_);
    }
    const uint16_t key = next_key();
    platform::script_keys({key});
    last_key_ = key;
    key_taken_ = Clock::now();
  }

  void report() const {
    std::printf("first screen %.2f ms;", ms(first_screen_));
    const std::map<uint16_t, const char*> names = {
        {keys::page_down, "PgDn"}, {keys::page_up, "PgUp"}, {keys::down, "Down"}, {keys::up, "Up"}};
    for (auto [key, name] : names) {
      std::vector<Clock::duration> t = times_.count(key) ? times_.at(key) : std::vector<Clock::duration>{};
      if (t.empty()) continue;
      std::sort(t.begin(), t.end());
      std::printf(" %s %zu keys max %.3f ms median %.3f ms;", name, t.size(), ms(t.back()),
                  ms(t[t.size() / 2]));
    }
    std::printf(" memory first screen %.1f MiB, after the walk %.1f MiB\n",
                mib(first_screen_kb_ - before_kb_), mib(status_kb("VmHWM:") - before_kb_));
  }

  void started() {
    before_kb_ = status_kb("VmRSS:");
    start_ = Clock::now();
  }

 private:
  enum class Phase { arrows_at_start, to_the_end, arrows_at_end, to_the_start, done };

  uint16_t next_key() {
    const bool hit_end = platform::tone_count() > tones_;
    tones_ = platform::tone_count();
    switch (phase_) {
      case Phase::arrows_at_start:
        if (++step_ <= 200) return step_ <= 100 ? keys::down : keys::up;
        phase_ = Phase::to_the_end;
        step_ = 0;
        return keys::page_down;
      case Phase::to_the_end:
        if (!hit_end) {
          // Arrows on the way, every thousand pages.
          ++step_;
          if (step_ % 1000 < 20) return step_ % 1000 < 10 ? keys::down : keys::up;
          return keys::page_down;
        }
        phase_ = Phase::arrows_at_end;
        step_ = 0;
        [[fallthrough]];
      case Phase::arrows_at_end:
        if (++step_ <= 200) return step_ <= 100 ? keys::up : keys::down;
        phase_ = Phase::to_the_start;
        return keys::page_up;
      case Phase::to_the_start:
        if (!hit_end) return keys::page_up;
        phase_ = Phase::done;
        [[fallthrough]];
      case Phase::done:
        break;
    }
    return keys::esc;
  }

  Phase phase_ = Phase::arrows_at_start;
  int step_ = 0;
  int tones_ = 0;
  long waits_ = 0;
  uint16_t last_key_ = 0;
  Clock::time_point start_, key_taken_;
  Clock::duration first_screen_{};
  long before_kb_ = 0, first_screen_kb_ = 0;
  std::map<uint16_t, std::vector<Clock::duration>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "show") != 0 && std::strcmp(argv[1], "keys") != 0)) {
    std::fprintf(stderr, "usage: browse_bench show|keys FILE\n");
    return 2;
  }
  setenv("KVHOST_QUIET", "1", 1);
  if (std::strcmp(argv[1], "show") == 0) {
    platform::terminal_start();
    init_screen();
    return browse_file(3, 0, 22, 79, argv[2]) == 0 ? 0 : 1;
  }

  setenv("KVHOST_TIME_SCALE", "0", 1);
  init_screen();
  Walk walk;
  platform::on_key_wait([&] { walk.at_wait(); });
  walk.started();
  const int result = browse_file(3, 0, 22, 79, argv[2]);
  platform::on_key_wait(nullptr);
  if (result != 0) {
    std::fprintf(stderr, "browse_bench: browse_file gave %d\n", result);
    return 1;
  }
  walk.report();
  return 0;
}
