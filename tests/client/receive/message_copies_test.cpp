#include "client/receive/message_copies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/receive/receive_files.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::DosFile;
using platform::FileKind;
using platform::FileMode;

// n lines "line k" with CR LF ends, as a fetch stores a message whose lines came with LF.
std::string numbered_lines(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += "line " + std::to_string(k) + "\r\n";
  return text;
}

// Runs one copy from the bytes of a message file to a target file that already holds
// `before`, and returns the target's bytes.
template <typename Copy>
std::string copied(Copy copy, const std::string& message, const std::string& before = "",
                   FileMode target_mode = FileMode::write) {
  TempDir dir{TempDir::current};
  dir.write("korvel.rec", message);
  dir.write("target", before);
  DosFile in, out;
  EXPECT_TRUE(in.open("korvel.rec", FileMode::read, FileKind::text));
  EXPECT_TRUE(out.open("target", target_mode, FileKind::text));
  EXPECT_TRUE(copy(in, out));
  EXPECT_TRUE(out.close());
  return read_file(dir / "target");
}

TEST(PrintPages, FormFeedsFollowEveryFullPageAndTheLastLine) {
  const std::string long_line(600, 'x');
  struct Case {
    const char* what;
    std::string message, printed;
  } cases[] = {
      {"empty message", "", "\f"},
      {"one line without a line end", "tail", "tail\f"},
      {"56 lines: a page and an empty one", numbered_lines(56), numbered_lines(56) + "\f\f"},
      {"57 lines: two pages", numbered_lines(57), numbered_lines(56) + "\f" + "line 57\r\n\f"},
      {"CR CR LF of a message that came with CR LF stays", "a\r\r\nb\r\r\n", "a\r\r\nb\r\r\n\f"},
      {"a bare LF is written as CR LF", "a\nb\n", "a\r\nb\r\n\f"},
      // 54 short lines and the long one make 56 counts: the page ends after the long line.
      {"a line longer than 511 counts twice", numbered_lines(54) + long_line + "\r\nlast\r\n",
       numbered_lines(54) + long_line + "\r\n\f" + "last\r\n\f"},
  };
  for (const auto& c : cases) EXPECT_EQ(copied(copy_in_pages, c.message), c.printed) << c.what;
}

TEST(PrintPages, ALineOfExactly511CountsOnceAndOf512Twice) {
  for (int length : {511, 512}) {
    std::string message = numbered_lines(55) + std::string(length, 'y') + "\r\nlast\r\n";
    std::string printed = copied(copy_in_pages, message);
    // Counted once, the long line is the 56th and the page ends after it; counted twice,
    // its first 511 characters are the 56th line and the page ends inside it.
    std::string expected = length == 511
                               ? numbered_lines(55) + std::string(511, 'y') + "\r\n\f" + "last\r\n\f"
                               : numbered_lines(55) + std::string(511, 'y') + "\f" + "y\r\nlast\r\n\f";
    EXPECT_EQ(printed, expected) << length;
  }
}

TEST(MailboxAppend, EveryLineEndsInOneCrLfAfterWhatTheMailboxHeld) {
  struct Case {
    const char* what;
    std::string message, appended;
  } cases[] = {
      {"CR LF lines", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"CR CR LF lines", "a\r\r\nb\r\r\n", "a\r\nb\r\n"},
      {"a lone CR is left out", "x\ry\r\n", "xy\r\n"},
      {"no line end at the end", "a\r\nb", "a\r\nb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(copied(append_to_mailbox, c.message, "old\r\n", FileMode::append), "old\r\n" + c.appended)
        << c.what;
}

TEST(ReplyDraft, QuotesEveryLineAndEndsWithALoneMarkAndTwoEmptyLines) {
  const std::string expected = "\r\nIn Reply To The Following Mail Message...\r\n" + std::string(80, '-') +
                               "\r\n>From: bob\r\n>hello\r\n>\r\n\r\n\r\n";
  EXPECT_EQ(copied(write_reply_draft, "From: bob\r\nhello\r\n"), expected);
  EXPECT_EQ(copied(write_reply_draft, "From: bob\r\r\nhello\r\r\n"), expected);
}

TEST(ReceiveFiles, APathThatReachesAWorkFileIsKnownUnderAnyName) {
  TempDir dir{TempDir::current};
  dir.write("korvel.rec", "message\r\n");
  dir.write("korvel.hdr", "");
  dir.mkdir("sub");
  std::filesystem::create_symlink(dir / "korvel.rec", dir / "link.box");
  struct Case {
    const char* path;
    bool refused;
  } cases[] = {
      {"korvel.rec", true}, {"KORVEL.REC", true},  {".\\Korvel.Hdr", true},    {"sub\\..\\korvel_.tmp", true},
      {"link.box", true},   {"korvel.box", false}, {"sub\\korvel.rec", false}, {"korvel.re", false},
      {"KORVEL.DLT", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_receive_file(c.path), c.refused) << c.path;
  std::string absolute = "C:" + dir.path().string() + "/KORVEL.rec";
  EXPECT_TRUE(is_receive_file(absolute.c_str()));
}

}  // namespace
