// Free space of the current drive and the memory figures, in 64-bit arithmetic, so that
// a host disk of hundreds of gigabytes reports its real size.
#pragma once

#include <cstdint>

namespace platform {

struct DiskSpace {
  std::uint64_t total_clusters = 0;
  std::uint64_t available_clusters = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t bytes_per_sector = 0;
  std::uint64_t total_bytes = 0;      // total clusters x sectors per cluster x bytes per sector
  std::uint64_t available_bytes = 0;  // the same for the clusters an ordinary user may take
};

// The disk that holds the current directory. False with the DOS error set on failure.
bool get_disk_space(DiskSpace& space);

struct MemoryInfo {
  std::uint64_t total_bytes = 0;      // physical memory of the host
  std::uint64_t available_bytes = 0;  // memory a program could still have without swapping
};

bool get_memory_info(MemoryInfo& memory);

}  // namespace platform
