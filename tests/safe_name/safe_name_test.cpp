/*
 * Checks which names may be written, which lines count as a begin line, and how a name is made
 * printable. check_output_name gives a reason when it refuses a name and a host path when it
 * accepts one. It is tried first in an empty directory, where the spelling decides, and then
 * against files, links and other entries laid out on disk.
 */
#include "safe_name/safe_name.h"

#include <gtest/gtest.h>

#include <string>

#include "safe_name/begin_line.h"
#include "safe_name/shown_name.h"
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

struct NameCase {
  const char* name;
  bool safe;
};

// Names checked in an empty directory: only the name itself decides.
const NameCase name_cases[] = {
    {"report.txt", true},
    {"REPORT.TXT", true},
    {"a", true},
    {"korvelx.txt", true},
    {"kv_main.txt", true},
    {"kvfilt.doc", true},
    {"makefile.txt", true},
    {"forjx", true},
    {"", false},
    {"../report.txt", false},
    {"sub\\x.txt", false},
    {"sub/x.txt", false},
    {"C:x.txt", false},
    {"C:\\x.txt", false},
    {".profile", false},
    {".x", false},
    {"longername.txt", false},
    {"a.text", false},
    {"a b.txt", false},
    {"a.b.c", false},
    {"korvel.pro", false},
    {"KORVEL.SND", false},
    {"korvel", false},
    {"korvel_.tmp", false},
    {"Korvel_.Bin", false},
    {"filter_.tmp", false},
    {"kv_main.hlp", false},
    {"KV_X.HLP", false},
    {"kvupdate.cfg", false},
    {"KVUPDATE.MAK", false},
    {"makefile", false},
    {"Makefile", false},
    {"setup.exe", false},
    {"RUN.COM", false},
    {"go.bat", false},
    {"kvfilter", false},
    {"kvupdate.txt", false},
    {"FORJ", false},
    {"forj.doc", false},
    {"uuencode", false},
    {"UUDECODE.X", false},
    {"kwi", false},
    {"kwi.txt", false},
    {"command", false},
    {"COMMAND.TXT", false},
};

TEST(SafeName, PlainNamesOnlyAndNoneOfThePackagesFiles) {
  TempDir dir{TempDir::current};
  for (const NameCase& c : name_cases) {
    safe_name::Verdict verdict = safe_name::check_output_name(c.name);
    EXPECT_EQ(verdict.safe, c.safe) << c.name << ": " << verdict.reason;
    if (!c.safe) { EXPECT_FALSE(verdict.reason.empty()) << c.name; }
  }
}

TEST(SafeName, ExistingEntriesThatMustNotBeWritten) {
  TempDir dir{TempDir::current};
  dir.write("tool", "#!/bin/sh\n", true);
  dir.write("target.txt", "mine\n");
  ASSERT_EQ(::symlink("target.txt", (dir / "link.txt").c_str()), 0);
  // Nothing exists behind this link, yet opening it for writing would create the file it points
  // to.
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling.txt").c_str()), 0);
  dir.mkdir("docs");
  // Opening a FIFO for writing normally blocks until some process opens it for reading.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  for (const char* name : {"tool", "TOOL", "link.txt", "LINK.TXT", "dangling.txt", "docs", "DOCS", "pipe"}) {
    EXPECT_FALSE(safe_name::check_output_name(name).safe) << name;
  }
}

TEST(SafeName, AnExistingPlainFileIsFoundWithoutRegardToCase) {
  TempDir dir{TempDir::current};
  dir.write("Notes.txt", "old\n");
  safe_name::Verdict verdict = safe_name::check_output_name("NOTES.TXT");
  ASSERT_TRUE(verdict.safe) << verdict.reason;
  // The path has the spelling found on disk, so writing to it reaches the existing file instead of
  // making NOTES.TXT beside it.
  EXPECT_EQ(std::filesystem::path(verdict.host_path).filename(), "Notes.txt");
  verdict = safe_name::check_output_name("new.txt");
  ASSERT_TRUE(verdict.safe) << verdict.reason;
  EXPECT_EQ(std::filesystem::path(verdict.host_path).filename(), "new.txt");
}

TEST(SafeName, AnAliasIsJudgedByTheFileItStandsFor) {
  TempDir dir{TempDir::current};
  // Two names that differ only in case: the second is listed under an alias.
  dir.write("KORVEL.PRO", "profile\n");
  dir.write("korvel.pro", "profile\n");
  dir.write("a long name.txt", "text\n", true);
  dir.write("another name.txt", "text\n");
  // An alias here is the first six characters without spaces, then ~1: "a long name.txt" gives
  // ALONGN~1.TXT. That file is refused as an executable, and both spellings of korvel.pro are
  // refused names, so it does not matter which of them has the alias.
  for (const char* alias : {"KORVEL~1.PRO", "ALONGN~1.TXT"})
    EXPECT_FALSE(safe_name::check_output_name(alias).safe) << alias;
  // A new name with a space is refused, as "a b.txt" is above, but an alias may lead to an
  // existing plain file that has one.
  safe_name::Verdict verdict = safe_name::check_output_name("ANOTHE~1.TXT");
  ASSERT_TRUE(verdict.safe) << verdict.reason;
  EXPECT_EQ(std::filesystem::path(verdict.host_path).filename(), "another name.txt");
}

// The one begin line that both the client's Decode and uudecode take: anything else is
// passed over, so the search goes on to a later line.
TEST(BeginLine, OnlyMode644AndAShortPrintableName) {
  // Spaces and carriage returns at the end are dropped, while a tab there, a second space before
  // the name or a byte outside printable ASCII rejects the line.
  const struct {
    std::string line;
    const char* name;  // "" for no begin line
  } cases[] = {
      {"begin 644 a.txt\n", "a.txt"},
      {"begin 644 a.txt", "a.txt"},
      {"begin 644 report.txt  \r\r\n", "report.txt"},
      {"begin 644 abcdefgh.txt\n", "abcdefgh.txt"},  // 12 characters
      {"begin 644 abcdefghi.txt\n", ""},             // 13
      {"begin 600 zzz\n", ""},
      {"begin 6440 zzz\n", ""},
      {"begin 644  a.txt\n", ""},
      {"begin 644 \n", ""},
      {"begin 644\n", ""},
      {"Begin 644 a.txt\n", ""},
      {" begin 644 a.txt\n", ""},
      {"begin 644 a b\n", ""},
      {"begin 644 a.txt x\n", ""},
      {"begin 644 a.txt\x1b]0;TITLE\x07\x1b[2J\n", ""},
      {"begin 644 a.txt\t\n", ""},
      {"begin 644 caf\xe9.txt\n", ""},
      {std::string("begin 644 a.txt\0x\n", 18), "a.txt"},  // as a C string: the line ends at NUL
  };
  // Passing c_str() is what cuts the last case short: of its 18 bytes the function sees the 15
  // before the NUL.
  for (const auto& c : cases)
    EXPECT_EQ(safe_name::begin_line_name(c.line.c_str()), c.name) << safe_name::shown_name(c.line);
}

// A control byte is shown as a caret and the byte with bit 0x40 flipped: 0x1b gives 0x5b, "[", and
// 0x7f gives 0x3f, "?". A caret or backslash in the name is left as it is, so the shown form
// cannot be turned back with certainty.
TEST(ShownName, ControlBytesAsCaretAndHighBytesAsHex) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"a.txt", "a.txt"},
      {"a.txt\x1b]0;TITLE\x07\x1b[2J", "a.txt^[]0;TITLE^G^[[2J"},
      {std::string("\0\x1f\x7f", 3), "^@^_^?"},
      {"caf\xe9\x80\xff", "caf\\xE9\\x80\\xFF"},
      {"^ \\", "^ \\"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_name::shown_name(c.name), c.shown) << c.shown;
}

}  // namespace
