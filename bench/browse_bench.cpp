// Loads a text file into the file browser and leaves it again; prints the time until the
// browser first waits for a key (loading and the first drawing), the time it takes to page
// down to the end, the time it takes to leave (releasing the list), and the peak memory.
//   browse_bench FILE PAGES
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "winlib/browse_file.h"
#include "winlib/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident and peak resident memory of this process, in kilobytes.
long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: browse_bench FILE PAGES\n");
    return 2;
  }
  setenv("KVHOST_TIME_SCALE", "0", 1);
  setenv("KVHOST_QUIET", "1", 1);
  init_screen();
  const long pages = std::atol(argv[2]);

  // The first wait comes after loading; the last one is the Esc after paging.
  std::vector<uint16_t> keys(static_cast<size_t>(pages), platform::keys::page_down);
  keys.push_back(platform::keys::esc);
  platform::script_keys(keys);
  long waits = 0;
  Clock::time_point loaded, paged;
  long peak_kb = 0;
  platform::on_key_wait([&] {
    if (waits == 0) {
      loaded = Clock::now();
      peak_kb = status_kb("VmHWM:");
    }
    if (waits == pages) paged = Clock::now();
    ++waits;
  });

  const long before_kb = status_kb("VmRSS:");
  const Clock::time_point start = Clock::now();
  const int result = browse_file(3, 0, 22, 79, argv[1]);
  const Clock::time_point end = Clock::now();
  platform::on_key_wait(nullptr);
  if (result != 0) {
    std::fprintf(stderr, "browse_bench: browse_file gave %d\n", result);
    return 1;
  }
  std::printf("load %.3f s, paging %.3f s (%ld pages), leave %.3f s, memory %.1f MB (peak %.1f MB)\n",
              seconds(start, loaded), seconds(loaded, paged), pages, seconds(paged, end),
              (peak_kb - before_kb) / 1024.0, peak_kb / 1024.0);
  return 0;
}
