#include "client/send/text_stream.h"

#include "client/send/dot_stuffing.h"

namespace {

// A chunk after the transparency rule: at most half as long again as the chunk.
char stuffed[text_chunk_size + text_chunk_size / 2 + 1];

}  // namespace

TextResult stream_text(platform::DosFile& file, char* chunk,
                       const std::function<bool(const char*, std::size_t)>& write,
                       const std::function<void()>& on_chunk) {
  DotStuffing stuffing;
  for (;;) {
    std::size_t count = file.read(chunk, text_chunk_size);
    if (file.error()) return TextResult::read_error;
    if (count == 0) return TextResult::sent;
    std::size_t length = stuffing.apply(chunk, count, stuffed);
    if (!write(stuffed, length)) return TextResult::write_error;
    on_chunk();
  }
}
