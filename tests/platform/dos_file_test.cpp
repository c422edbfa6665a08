/*
 * Writes and reads small files through DosFile and checks the DOS text rules against the raw bytes
 * on disk. In text mode CR LF becomes LF on reading, LF becomes CR LF on writing and Ctrl-Z ends
 * the text, while binary mode passes bytes through. Positions from tell and seek count raw bytes,
 * so they differ from the number of characters read. Output is buffered, so a test closes or
 * destroys the DosFile before it looks at the file with read_file.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <iterator>

#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "tests/support/temp_dir.h"

using namespace platform;

namespace {
std::string read_all_chars(const std::string& name, FileKind kind) {
  DosFile f;
  EXPECT_TRUE(f.open(name, FileMode::read, kind));
  std::string out;
  // c stays an int so that it can be compared with dos_eof before it is narrowed to a char.
  for (int c; (c = f.get_char()) != dos_eof;) out.push_back(static_cast<char>(c));
  return out;
}
}  // namespace

TEST(DosFile, TextReadTranslatesLineEndsAndStopsAtCtrlZ) {
  TempDir dir{TempDir::current};
  // The Ctrl-Z literal is split in two because a hex escape takes in every hex digit after it, and
  // "cd" would become part of the number. Each row is also read in binary, which must return the
  // bytes untouched.
  struct Case {
    std::string on_disk, read_as;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "a\rb"},  // a lone CR stays
      {"a\r", "a\r"},    // CR as the last byte
      {"\r\r\n", "\r\n"},
      {"a\nb", "a\nb"},  // a bare LF is a line end too
      {"ab\x1A"
       "cd\r\n",
       "ab"},  // Ctrl-Z ends the text
      {"\x1A", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    dir.write("t.txt", c.on_disk);
    EXPECT_EQ(read_all_chars("t.txt", FileKind::text), c.read_as) << testing::PrintToString(c.on_disk);
    EXPECT_EQ(read_all_chars("t.txt", FileKind::binary), c.on_disk);
  }
}

TEST(DosFile, CrLfSplitAcrossTheReadBufferIsOneLineEnd) {
  TempDir dir{TempDir::current};
  // The buffer holds 64 KiB. With 65535 or 131071 leading bytes the CR is the last byte of one
  // block and the LF the first of the next; with 65536 the pair opens a new block.
  for (std::size_t lead : {65535u, 65536u, 131071u}) {
    dir.write("big.txt", std::string(lead, 'x') + "\r\ny");
    std::string got = read_all_chars("big.txt", FileKind::text);
    EXPECT_EQ(got, std::string(lead, 'x') + "\ny") << lead;
  }
}

TEST(DosFile, TextWriteTurnsLineFeedsIntoCrLf) {
  TempDir dir{TempDir::current};
  struct Case {
    std::string written, on_disk;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"\r\n", "\r\r\n"},  // a CR written stays a CR
      {"no end", "no end"},
      {std::string(70000, 'z') + "\n", std::string(70000, 'z') + "\r\n"},
  };
  for (const auto& c : cases) {
    DosFile f;
    // Write mode empties the file first, so a short row such as "\r\n" is not followed by remains
    // of the row before it.
    ASSERT_TRUE(f.open("w.txt", FileMode::write, FileKind::text));
    // The count returned is of characters taken, not bytes stored: "a\nb\n" gives 4 although 6
    // bytes reach the disk.
    EXPECT_EQ(f.write(c.written.data(), c.written.size()), c.written.size());
    ASSERT_TRUE(f.close());
    EXPECT_EQ(read_file(dir / "w.txt"), c.on_disk);
  }
  DosFile f;
  ASSERT_TRUE(f.open("c.txt", FileMode::write, FileKind::text));
  // Single characters and strings get the same line end translation as blocks do.
  f.put_char('x');
  f.put_char('\n');
  f.put_text("y\n");
  f.close();
  EXPECT_EQ(read_file(dir / "c.txt"), "x\r\ny\r\n");
}

TEST(DosFile, BinaryRoundTripKeepsEveryByte) {
  TempDir dir{TempDir::current};
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // Adds a CR LF pair and a Ctrl-Z with a byte behind it, which text mode would change or cut off.
  bytes += "\r\n\x1A\n";
  DosFile w;
  ASSERT_TRUE(w.open("b.bin", FileMode::write, FileKind::binary));
  w.write(bytes.data(), bytes.size());
  ASSERT_TRUE(w.close());
  DosFile r;
  ASSERT_TRUE(r.open("b.bin", FileMode::read, FileKind::binary));
  // Ten bytes more than the file holds, so the read has to stop at the end of the file and return
  // 260, not 270.
  std::string back(bytes.size() + 10, '\0');
  EXPECT_EQ(r.read(back.data(), back.size()), bytes.size());
  back.resize(bytes.size());
  EXPECT_EQ(back, bytes);
}

TEST(DosFile, GetLineReadsLikeFgets) {
  TempDir dir{TempDir::current};
  dir.write("l.txt", "abcdef\r\n\r\nlast");
  DosFile f;
  ASSERT_TRUE(f.open("l.txt", FileMode::read, FileKind::text));
  // Room for three characters and the closing null. "abcdef" therefore comes in two pieces, and
  // its line end follows as a piece of its own.
  char buf[4];
  std::vector<std::string> got;
  while (f.get_line(buf, sizeof buf)) got.emplace_back(buf);
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "def", "\n", "\n", "las", "t"}));
  EXPECT_EQ(f.get_line(buf, sizeof buf), nullptr);
  // Unlike fgets, which leaves the buffer alone at the end of the file, get_line empties it.
  EXPECT_EQ(buf[0], '\0');
  EXPECT_TRUE(f.at_end());
}

TEST(DosFile, TellAndSeekUseRawOffsetsOfCrLfRecords) {
  TempDir dir{TempDir::current};
  // 78-byte records: 76 characters and CR LF, as an index file keeps them.
  std::string disk;
  // Each record carries its number twice, as the letter 'a' + r and as the digit before the line
  // end, so a wrong offset shows at once.
  for (int r = 0; r < 10; ++r)
    disk += std::string(75, static_cast<char>('a' + r)) + std::to_string(r) + "\r\n";
  dir.write("idx.hdr", disk);
  DosFile f;
  ASSERT_TRUE(f.open("idx.hdr", FileMode::read_write, FileKind::text));
  char line[100];
  for (int r = 0; r < 3; ++r) {
    ASSERT_NE(f.get_line(line, sizeof line), nullptr);
    EXPECT_EQ(std::string(line).size(), 77u);  // 76 characters and the LF
    // The position is that of the next unread character, whatever has been buffered ahead: 78,
    // 156, then 234.
    EXPECT_EQ(f.tell(), (r + 1) * 78);
  }
  ASSERT_TRUE(f.seek(7 * 78));
  ASSERT_NE(f.get_line(line, sizeof line), nullptr);
  EXPECT_EQ(line[0], 'h');
  EXPECT_EQ(line[75], '7');
  // Rewrite record 5 in place: the rest of the file stays.
  ASSERT_TRUE(f.seek(5 * 78));
  // 77 characters here become 78 bytes on disk, exactly one record, so the position afterwards is
  // 468 and record 6 is not touched.
  std::string rec = std::string(76, 'Z') + "\n";
  f.put_text(rec);
  EXPECT_EQ(f.tell(), 6 * 78);
  ASSERT_NE(f.get_line(line, sizeof line), nullptr);  // reading after writing goes on behind it
  EXPECT_EQ(line[0], 'g');
  ASSERT_TRUE(f.close());
  std::string after = read_file(dir / "idx.hdr");
  // Must hold before the comparisons below, since substr throws when its start lies past the end.
  ASSERT_EQ(after.size(), disk.size());
  EXPECT_EQ(after.substr(5 * 78, 78), std::string(76, 'Z') + "\r\n");
  EXPECT_EQ(after.substr(0, 5 * 78), disk.substr(0, 5 * 78));
  EXPECT_EQ(after.substr(6 * 78), disk.substr(6 * 78));
}

TEST(DosFile, TellStepsBackOverAGivenBackCharacter) {
  TempDir dir{TempDir::current};
  dir.write("u.txt", "a\r\nb");
  DosFile f;
  ASSERT_TRUE(f.open("u.txt", FileMode::read, FileKind::text));
  EXPECT_EQ(f.get_char(), 'a');
  EXPECT_EQ(f.get_char(), '\n');
  EXPECT_EQ(f.tell(), 3);
  // The LF came from two raw bytes, so giving it back moves the position from 3 to 1, in front of
  // the CR.
  f.unget_char('\n');
  EXPECT_EQ(f.tell(), 1);
  EXPECT_EQ(f.get_char(), '\n');
  EXPECT_EQ(f.get_char(), 'b');
}

TEST(DosFile, ModesCreateTruncateAppendAndKeep) {
  TempDir dir{TempDir::current};
  dir.write("m.txt", "old\r\n");
  {
    DosFile f;
    ASSERT_TRUE(f.open("m.txt", FileMode::append, FileKind::text));
    f.put_text("more\n");
  }  // closed (and flushed) on destruction
  EXPECT_EQ(read_file(dir / "m.txt"), "old\r\nmore\r\n");
  dir.write("z.txt", "old\r\n\x1A");  // a file that ends with Ctrl-Z takes text behind its end
  {
    DosFile f;
    ASSERT_TRUE(f.open("z.txt", FileMode::append, FileKind::text));
    // The position is that of the Ctrl-Z, behind the five bytes of "old" and CR LF; the new text
    // overwrites it.
    EXPECT_EQ(f.tell(), 5);
    f.put_text("new\n");
  }
  EXPECT_EQ(read_file(dir / "z.txt"), "old\r\nnew\r\n");
  {
    DosFile f;
    // read_write keeps the contents and starts at offset 0, so "N" replaces only the "o".
    ASSERT_TRUE(f.open("m.txt", FileMode::read_write, FileKind::binary));
    f.put_text("N");
  }
  EXPECT_EQ(read_file(dir / "m.txt"), "Nld\r\nmore\r\n");
  {
    DosFile f;
    // Opening for writing is enough to empty the file, even when nothing is written.
    ASSERT_TRUE(f.open("m.txt", FileMode::write, FileKind::text));
  }
  EXPECT_EQ(read_file(dir / "m.txt"), "");
  DosFile r;
  ASSERT_TRUE(r.open("m.txt", FileMode::read, FileKind::text));
  EXPECT_EQ(r.put_char('x'), dos_eof);  // a file opened for reading takes no writes
  EXPECT_TRUE(r.error());
}

TEST(DosFile, OpenFailuresSetTheDosError) {
  TempDir dir{TempDir::current};
  dir.mkdir("sub");
  struct Case {
    const char* name;
    FileMode mode;
    int error;
  } cases[] = {
      {"missing.txt", FileMode::read, dos_file_not_found},
      {"missing.txt", FileMode::read_write, dos_file_not_found},
      {"nodir\\x.txt", FileMode::write, dos_path_not_found},
      {"sub", FileMode::read, dos_access_denied},
      {"sub", FileMode::write, dos_access_denied},
      {"Q:\\x.txt", FileMode::read, dos_invalid_drive},
  };
  // A refused open keeps no descriptor (a directory is opened before it is refused). The
  // first lookups let the path layer open what it keeps for the whole run.
  auto open_descriptors = [] {
    // The iterator holds a descriptor of its own while it counts, but it does so in both counts,
    // so the comparison stands.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  for (const auto& c : cases) DosFile().open(c.name, c.mode, FileKind::text);
  const auto before = open_descriptors();
  for (const auto& c : cases) {
    DosFile f;
    // Clears what the row before left behind; two rows in a row expect the same error, and a stale
    // one would pass unnoticed.
    set_dos_error(dos_ok);
    EXPECT_FALSE(f.open(c.name, c.mode, FileKind::text)) << c.name;
    EXPECT_EQ(dos_error(), c.error) << c.name;
    EXPECT_FALSE(f.is_open());
  }
  EXPECT_EQ(open_descriptors(), before);
}
