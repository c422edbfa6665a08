// A text file streamed to the server: read in text mode in chunks of at most 512 bytes into a
// chunk buffer, never held whole, each chunk written by its byte count with the transparency
// rule applied (carried from one chunk to the next).
#pragma once
#include <cstddef>
#include <functional>

#include "platform/dos/dos_file.h"

constexpr std::size_t text_chunk_size = 512;

enum class TextResult { sent, read_error, write_error };

// `chunk` holds at least text_chunk_size bytes. `write` returns false when the bytes could
// not be written; `on_chunk` runs after each chunk written.
TextResult stream_text(platform::DosFile& file, char* chunk,
                       const std::function<bool(const char*, std::size_t)>& write,
                       const std::function<void()>& on_chunk);
