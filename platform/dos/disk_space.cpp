/*
 * Asks the host for the space of the file system under the current directory and for its memory,
 * and converts both into byte counts. When the system call fails, the DOS error is set and the
 * caller's structure is left unchanged.
 */
#include "platform/dos/disk_space.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_error.h"

namespace platform {

bool get_disk_space(DiskSpace& space) {
  struct statvfs fs;
  if (::statvfs(".", &fs) != 0) {
    set_dos_error_from_errno(errno);
    return false;
  }
  // f_blocks and f_bavail count in units of f_frsize; f_bsize stands in when that is zero.
  std::uint64_t block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  // Clusters of the host's block size, counted in 512-byte sectors where that divides.
  if (block >= 512 && block % 512 == 0) {
    space.bytes_per_sector = 512;
    // A block of 4096 bytes becomes 8 sectors of 512.
    space.sectors_per_cluster = static_cast<std::uint32_t>(block / 512);
  } else {
    space.bytes_per_sector = static_cast<std::uint32_t>(block);
    space.sectors_per_cluster = 1;
  }
  space.total_clusters = fs.f_blocks;
  space.available_clusters = fs.f_bavail;
  std::uint64_t cluster = std::uint64_t(space.sectors_per_cluster) * space.bytes_per_sector;
  space.total_bytes = space.total_clusters * cluster;
  space.available_bytes = space.available_clusters * cluster;
  return true;
}

bool get_memory_info(MemoryInfo& memory) {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) {
    set_dos_error_from_errno(errno);
    return false;
  }
  // The sysinfo figures are multiples of mem_unit; zero is taken as plain bytes.
  std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  memory.total_bytes = std::uint64_t(info.totalram) * unit;
  // This figure stands when /proc/meminfo cannot be opened or has no MemAvailable line.
  memory.available_bytes = (std::uint64_t(info.freeram) + info.bufferram) * unit;
  // The kernel's own estimate counts the page cache it can give back.
  if (std::FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[128];
    unsigned long long kb;
    while (std::fgets(line, sizeof line, f)) {
      // sscanf returns 1 only for the line with this label, so other lines are passed over.
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        memory.available_bytes = std::uint64_t(kb) * 1024;
        break;
      }
    }
    std::fclose(f);
  }
  return true;
}

}  // namespace platform
