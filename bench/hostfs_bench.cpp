// Timings of the host layer's file and directory services on real files:
// hostfs_bench text FILE    line reads (256-byte lines, as the browser reads) and character reads
// hostfs_bench dir DIR      one find first / find next pass over "*.*"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dir_search.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

using clock_type = std::chrono::steady_clock;

static double since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hostfs_bench text FILE | dir DIR\n");
    return 2;
  }
  std::string what = argv[1];
  if (what == "text") {
    platform::DosFile f;
    if (!f.open_host(argv[2], platform::FileMode::read, platform::FileKind::text)) return 1;
    char line[256];
    long lines = 0;
    auto start = clock_type::now();
    while (f.get_line(line, sizeof line)) ++lines;
    double t_lines = since(start);
    f.seek(0);
    long chars = 0;
    start = clock_type::now();
    while (f.get_char() != platform::dos_eof) ++chars;
    double t_chars = since(start);
    std::printf("line reads: %ld lines in %.3f s\n", lines, t_lines);
    std::printf("char reads: %ld characters in %.3f s (%.1f MB/s)\n", chars, t_chars,
                static_cast<double>(chars) / t_chars / 1048576);
    return 0;
  }
  if (what == "dir") {
    std::string pattern = platform::dos_form(argv[2]) + "\\*.*";
    auto start = clock_type::now();
    platform::DirSearch s;
    platform::DosFindData d;
    long n = 0;
    for (bool ok = s.find_first(pattern, platform::dos_attr_directory, d); ok; ok = s.find_next(d)) ++n;
    std::printf("directory search: %ld entries in %.3f s\n", n, since(start));
    return 0;
  }
  return 2;
}
