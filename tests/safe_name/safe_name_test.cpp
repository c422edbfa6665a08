#include "safe_name/safe_name.h"

#include <gtest/gtest.h>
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
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling.txt").c_str()), 0);
  dir.mkdir("docs");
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
  for (const char* alias : {"KORVEL~1.PRO", "ALONGN~1.TXT"})
    EXPECT_FALSE(safe_name::check_output_name(alias).safe) << alias;
  safe_name::Verdict verdict = safe_name::check_output_name("ANOTHE~1.TXT");
  ASSERT_TRUE(verdict.safe) << verdict.reason;
  EXPECT_EQ(std::filesystem::path(verdict.host_path).filename(), "another name.txt");
}

}  // namespace
