/*
 * Runs files through stream_text and looks at what reaches its write callback: chunk sizes,
 * text-mode conversion, dot stuffing and the stop after a failed write. A helper writes the file,
 * opens it in text mode and records each write, while a second callback counts chunks. The failure
 * test supplies its own callbacks, because the helper's write always succeeds.
 */
#include "client/send/text_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

struct Streamed {
  TextResult result;
  std::vector<std::string> writes;
  int chunks_counted = 0;
};

Streamed stream(const TempDir& dir, const std::string& bytes) {
  dir.write("text.snd", bytes);
  platform::DosFile file;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(file.open("text.snd", platform::FileMode::read, platform::FileKind::text));
  Streamed out;
  char chunk[text_chunk_size];
  out.result = stream_text(
      file, chunk,
      [&out](const char* data, std::size_t count) {
        // Copied by length, so zero bytes stay in the recorded text.
        out.writes.emplace_back(data, count);
        return true;
      },
      [&out] { ++out.chunks_counted; });
  return out;
}

std::vector<std::size_t> sizes(const Streamed& s) {
  std::vector<std::size_t> out;
  for (const std::string& w : s.writes) out.push_back(w.size());
  return out;
}

TEST(TextStream, ChunksOfAtMost512BytesEachCounted) {
  TempDir dir{TempDir::current};
  Streamed s = stream(dir, std::string(1100, 'x'));
  EXPECT_EQ(s.result, TextResult::sent);
  // No line starts with a dot, so nothing is added and the sizes are those read: 512 + 512 + 76 =
  // 1100.
  EXPECT_EQ(sizes(s), (std::vector<std::size_t>{512, 512, 76}));
  EXPECT_EQ(s.chunks_counted, 3);
  EXPECT_EQ(stream(dir, "").writes.size(), 0u);
}

TEST(TextStream, TextModeAndTransparencyAcrossChunks) {
  TempDir dir{TempDir::current};
  // 512 bytes read: the second chunk begins with a line of one dot.
  std::string text = std::string(511, 'a') + "\n.\nb\r\nc\x1a" + "after";
  Streamed s = stream(dir, text);
  ASSERT_EQ(s.writes.size(), 2u);
  EXPECT_EQ(s.writes[0], std::string(511, 'a') + "\n");
  // The dot is doubled because the line feed before it ended the previous chunk; the carriage
  // return is dropped, and 0x1A ends the text before "after".
  EXPECT_EQ(s.writes[1], "..\nb\nc");
  // A zero byte does not cut a chunk short.
  Streamed z = stream(dir, std::string("a\0b\n", 4));
  ASSERT_EQ(z.writes.size(), 1u);
  EXPECT_EQ(z.writes[0], std::string("a\0b\n", 4));
}

TEST(TextStream, AFailedWriteEndsTheText) {
  TempDir dir{TempDir::current};
  dir.write("text.snd", std::string(2000, 'x'));
  platform::DosFile file;
  ASSERT_TRUE(file.open("text.snd", platform::FileMode::read, platform::FileKind::text));
  char chunk[text_chunk_size];
  int writes = 0, counted = 0;
  TextResult result = stream_text(
      file, chunk, [&writes](const char*, std::size_t) { return ++writes < 2; }, [&counted] { ++counted; });
  EXPECT_EQ(result, TextResult::write_error);
  EXPECT_EQ(writes, 2);
  // Only the first chunk counts: the second write returns false, and the rest of the 2000 bytes is
  // never offered.
  EXPECT_EQ(counted, 1);
}

}  // namespace
