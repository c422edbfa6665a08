// Differential fuzz target: every input is filtered from file bytes to file bytes by the
// program's reader, filter and writer and by the reference filter, the oracle, on the host
// layer's DOS text files; the two results must be the same bytes. The first byte also picks how the reader
// and writer are driven (read sizes, buffer sizes), so pieces fall across every boundary.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvfilter/fuzz/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string expected = kvfilter_differential::reference_result(data, size);
  unsigned choice = size > 0 ? data[0] : 0u;
  for (unsigned drive : {choice, 0u}) {
    const std::string got =
        kvfilter_differential::current_result(data, size, kvfilter_differential::drive_from(drive));
    if (got != expected) {
      std::fprintf(stderr, "results differ (drive %u): %zu bytes against %zu\n", drive, got.size(),
                   expected.size());
      std::abort();
    }
  }
  return 0;
}
