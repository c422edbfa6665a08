// The differential harness: the filter's whole way from the bytes of a file on the disk to
// the bytes of the result, as the program does it and as the reference filter (the oracle,
// fuzz/reference) does it on the host layer's text files, so that any difference shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvfilter_differential {

// How the program's reader and writer are driven: small buffers and short reads put codes,
// blocks and carriage return + line feed pairs across refills and flushes.
struct Drive {
  std::size_t read_size = 0;  // bytes a single read may bring (0: as many as fit)
  std::size_t source_buffer = 64 * 1024;
  std::size_t sink_buffer = 64 * 1024;
};

// The result file's bytes from the reference filter read and written through DOS text files.
std::string reference_result(const std::uint8_t* data, std::size_t size);

// The result file's bytes from the program's reader, filter and writer.
std::string current_result(const std::uint8_t* data, std::size_t size, const Drive& drive);

// A drive chosen from a number (a fuzzer's byte, a test's counter).
Drive drive_from(unsigned choice);

}  // namespace kvfilter_differential
