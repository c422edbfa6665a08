// Block reads of text files: the translation must not depend on how the reads are cut or
// where the file's buffer ends (a CR LF pair may straddle it).
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos_file.h"
#include "tests/support/temp_dir.h"

using platform::DosFile;
using platform::FileKind;
using platform::FileMode;

namespace {

std::string read_in_pieces(const std::string& name, std::size_t piece) {
  DosFile f;
  EXPECT_TRUE(f.open(name, FileMode::read, FileKind::text));
  std::string text, chunk(piece, '\0');
  for (std::size_t got; (got = f.read(chunk.data(), piece)) > 0;) text.append(chunk, 0, got);
  EXPECT_FALSE(f.error());
  return text;
}

TEST(DosFileTextRead, TranslatesTheSameInAnyPieces) {
  TempDir dir{TempDir::current};
  const std::size_t buffer_edge = 64 * 1024;  // the stream's buffer size
  struct Case {
    const char* what;
    std::string on_disk, text;
  } cases[] = {
      {"CR LF pairs and lone CRs", "a\r\nb\rc\r\r\n", "a\nb\rc\r\n"},
      {"Ctrl-Z ends the text", "one\r\ntwo\x1Athree\r\n", "one\ntwo"},
      {"CR LF straddling the buffer's end", std::string(buffer_edge - 1, 'x') + "\r\ny",
       std::string(buffer_edge - 1, 'x') + "\ny"},
      {"CR at the end of the file", "end\r", "end\r"},
  };
  for (const Case& c : cases) {
    dir.write("t.txt", c.on_disk);
    for (std::size_t piece : {1u, 3u, 4096u, 200000u}) {
      EXPECT_EQ(read_in_pieces("t.txt", piece), c.text) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(DosFileTextRead, TellCountsRawBytesAfterBlockReads) {
  TempDir dir{TempDir::current};
  dir.write("t.txt", "ab\r\ncd\r\nef");
  DosFile f;
  ASSERT_TRUE(f.open("t.txt", FileMode::read, FileKind::text));
  char buffer[5];
  ASSERT_EQ(f.read(buffer, 5), 5u);  // "ab\ncd"
  EXPECT_EQ(std::string(buffer, 5), "ab\ncd");
  EXPECT_EQ(f.tell(), 6);
  EXPECT_EQ(f.get_char(), '\n');
  EXPECT_EQ(f.tell(), 8);
}

}  // namespace
