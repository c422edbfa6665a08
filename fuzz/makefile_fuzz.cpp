// forj on any makefile, on a machine of its own (file times in a table, programs that only
// record their start): reading, macro expansion, suffix rules and the rebuild decision, with
// and without -n, end without a crash, a hang or a line buffer overrun.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_host.h"
#include "forj/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  forj_test::FakeHost host;
  host.texts["mk"] = std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A few files with times, so that some names are up to date and some are not.
  host.times = {{"a", 10}, {"b", 20}, {"t", 15}, {"x.c", 30}, {"x.o", 25}, {"lib.h", 5}};
  host.unreadable.insert("bad");
  std::vector<std::string> words{"forj", "-f", "mk"};
  if (data[0] & 1) words.push_back("-n");
  if (data[0] & 2) words.push_back("-i");
  if (data[0] & 4) words.push_back("-p");
  if (data[0] & 8) words.push_back("t");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  forj::forj_main(static_cast<int>(words.size()), argv.data(), host);
  return 0;
}
