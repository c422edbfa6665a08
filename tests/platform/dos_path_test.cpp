#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/command/command.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace platform;

namespace {
std::string resolved(const std::string& dos) {
  std::string host;
  if (!resolve_path(dos, host)) return "<refused>";
  return host;
}

std::string dos_dir(const TempDir& dir) { return dos_form(dir.path()); }

std::string contents(const std::string& dos) {
  DosFile f;
  if (!f.open(dos, FileMode::read, FileKind::binary)) return "<cannot open>";
  std::string s;
  for (int c; (c = f.get_char()) != dos_eof;) s.push_back(static_cast<char>(c));
  return s;
}
}  // namespace

TEST(DosPath, ValidDosNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"korvel.hdr", true},
      {"MAKEFILE", true},
      {"a", true},
      {"A_B-C~1.TXT", true},
      {"12345678.123", true},
      {"123456789", false},
      {"abc.defg", false},
      {"a.b.c", false},
      {".profile", false},
      {"name.", false},
      {"with space", false},
      {"a+b", false},
      {"semi;c", false},
      {"", false},
      {"caf\xc3\xa9", false},
      {"x[1]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_dos_name(c.name), c.valid) << c.name;
}

TEST(DosPath, TranslatesDrivesSeparatorsAndCase) {
  TempDir dir{TempDir::current};
  dir.write("Mail/Readme.TXT", "r");
  dir.mkdir("share/etc");
  ScopedEnv f_drive(drive_variable('F'), dir / "share");
  std::string d = dos_dir(dir);
  struct Case {
    std::string dos, host;
  } cases[] = {
      {"mail\\readme.txt", dir / "Mail/Readme.TXT"},
      {"MAIL/README.TXT", dir / "Mail/Readme.TXT"},
      {d + "\\mail\\README.txt", dir / "Mail/Readme.TXT"},
      {"c:" + d.substr(2) + "/Mail", dir / "Mail"},
      {"mail\\new.txt", dir / "Mail/new.txt"},  // a file to be created keeps its name
      {".\\mail\\..\\mail\\.", dir / "Mail"},
      {"C:\\", "/"},
      {"\\", "/"},
      {"C:\\..\\..", "/"},
      {"F:\\etc\\forj", dir / "share/etc/forj"},
      {"f:/ETC", dir / "share/etc"},
      {"F:\\..\\..\\etc", dir / "share/etc"},  // never above the drive's root
      {"F:", dir / "share"},
      {"G:\\x", "<refused>"},
      {"", "<refused>"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.dos), c.host) << c.dos;
  set_dos_error(dos_ok);
  std::string unused;
  EXPECT_FALSE(resolve_path("g:\\x", unused));
  EXPECT_EQ(dos_error(), dos_invalid_drive);
}

TEST(DosPath, UncPathsLieUnderTheUncRoot) {
  TempDir dir{TempDir::current};
  dir.mkdir("unc/fileserv/pkg");
  ScopedEnv root("KVHOST_UNC_ROOT", dir / "unc");
  EXPECT_EQ(resolved("\\\\fileserv\\pkg\\etc"), dir / "unc/fileserv/pkg/etc");
  EXPECT_EQ(resolved("\\\\FILESERV\\..\\..\\.."), dir / "unc");
}

TEST(DosPath, AliasesOpenTheRightFile) {
  TempDir dir{TempDir::current};
  dir.write("long file name.text", "one");
  dir.write("longfilename.txt", "two");
  dir.write("longfile_x.txt", "three");
  dir.write("LONGFI~1.TXT", "four");  // a real file already holding an alias's name
  dir.write("my file", "five");
  std::vector<std::string> names = {"long file name.text", "longfilename.txt", "longfile_x.txt",
                                    "LONGFI~1.TXT",        "my file",          "ok.txt"};
  std::vector<std::string> dos = dos_names_of(names);
  EXPECT_EQ(dos, (std::vector<std::string>{"LONGFI~1.TEX", "LONGFI~3.TXT", "LONGFI~2.TXT", "LONGFI~1.TXT",
                                           "MYFILE~1", "ok.txt"}));
  struct Case {
    const char* dos;
    const char* text;
  } cases[] = {
      {"LONGFI~1.TEX", "one"},  {"longfi~3.txt", "two"}, {"LONGFI~2.TXT", "three"},
      {"LONGFI~1.TXT", "four"}, {"myfile~1", "five"},    {"LONGFI~9.TXT", "<cannot open>"},
  };
  for (const auto& c : cases) EXPECT_EQ(contents(c.dos), c.text) << c.dos;
  EXPECT_EQ(dos_name_in(dir.path(), "my file"), "MYFILE~1");
  EXPECT_EQ(dos_name_in(dir.path(), ".hidden"), "HIDDEN~1");
}

// Host names that differ only in case are one DOS name: the first in byte order keeps it and
// the others are named by aliases, so every one of them can still be found and opened.
TEST(DosPath, NamesDifferingOnlyInCaseEachHaveTheirOwnDosName) {
  TempDir dir{TempDir::current};
  dir.mkdir("README");
  dir.write("Readme", "upper first");
  dir.write("readme", "lower");
  dir.write("Notes.TXT", "mixed");
  std::vector<std::string> names = {"readme", "Readme", "README", "Notes.TXT"};
  EXPECT_EQ(dos_names_of(names), (std::vector<std::string>{"README~2", "README~1", "README", "Notes.TXT"}));
  EXPECT_EQ(dos_name_in(dir.path(), "Readme"), "README~1");
  EXPECT_EQ(dos_name_in(dir.path(), "README"), "README");
  EXPECT_EQ(dos_name_in(dir.path(), "Notes.TXT"), "Notes.TXT");  // no other case of it here
  EXPECT_EQ(contents("readme~1"), "upper first");
  EXPECT_EQ(contents("README~2"), "lower");
  EXPECT_EQ(contents("notes.txt"), "mixed");
  EXPECT_FALSE(directory_exists("Readme"));  // the name as written is the file itself
  EXPECT_TRUE(directory_exists("rEADME"));   // any other case is the one that kept the name
  ASSERT_TRUE(change_directory("README"));
  EXPECT_EQ(current_directory(), dos_form(dir.path()) + "\\README");
}

TEST(DosPath, CurrentDirectoryInDosFormIsRefusedWhenTooLong) {
  TempDir dir{TempDir::current};
  dir.mkdir("my dir/sub");
  ASSERT_TRUE(change_directory("my dir\\SUB"));
  std::string expected = dos_form(dir.path()) + "\\MYDIR~1\\sub";
  EXPECT_EQ(current_directory(), expected);
  EXPECT_EQ(expected.find(' '), std::string::npos);
  EXPECT_EQ(expected.substr(0, 3), "C:\\");

  std::vector<char> buf(expected.size() + 1, 'x');
  EXPECT_TRUE(get_current_directory(buf.data(), buf.size()));  // exactly fits
  EXPECT_EQ(std::string(buf.data()), expected);
  EXPECT_FALSE(get_current_directory(buf.data(), expected.size()));  // one short: refused, not cut
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(dos_error(), dos_buffer_too_small);

  ASSERT_TRUE(change_directory("C:\\"));
  EXPECT_EQ(current_directory(), "C:\\");
  EXPECT_FALSE(change_directory(dos_form(dir.path()) + "\\nothere"));
  EXPECT_EQ(dos_error(), dos_path_not_found);
  ASSERT_TRUE(change_directory(dos_form(dir.path())));
}

TEST(DosPath, MappedDriveIsTheCurrentDriveInsideIt) {
  TempDir dir{TempDir::current};
  dir.mkdir("share/etc");
  ScopedEnv f_drive(drive_variable('F'), dir / "share");
  ASSERT_TRUE(change_directory("F:\\etc"));
  EXPECT_EQ(current_drive(), 'F');
  EXPECT_EQ(current_directory(), "F:\\etc");
  EXPECT_EQ(resolved("..\\etc"), dir / "share/etc");
  EXPECT_EQ(resolved("\\"), dir / "share");  // the root of the current drive
  EXPECT_EQ(dos_form(dir / "share"), "F:\\");
  ASSERT_TRUE(change_directory(dos_form(dir.path())));
  EXPECT_EQ(current_drive(), 'C');
}

TEST(DosPath, DeleteRenameAndReplace) {
  TempDir dir{TempDir::current};
  dir.write("a.txt", "A");
  dir.write("b.txt", "B");
  dir.mkdir("d");

  EXPECT_FALSE(rename_file("a.txt", "B.TXT"));  // an existing target is not replaced
  EXPECT_EQ(dos_error(), dos_access_denied);
  EXPECT_EQ(contents("b.txt"), "B");
  EXPECT_TRUE(rename_file("A.TXT", "c.txt"));
  EXPECT_EQ(contents("c.txt"), "A");
  EXPECT_FALSE(rename_file("a.txt", "x.txt"));
  EXPECT_EQ(dos_error(), dos_file_not_found);

  ::chmod((dir / "b.txt").c_str(), 0600);
  EXPECT_TRUE(replace_file("c.txt", "b.txt"));  // one step over the old file
  EXPECT_EQ(contents("b.txt"), "A");
  struct stat st;
  ASSERT_EQ(::stat((dir / "b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the old file's permissions
  EXPECT_FALSE(file_exists("c.txt"));

  EXPECT_FALSE(delete_file("d"));
  EXPECT_EQ(dos_error(), dos_access_denied);
  EXPECT_FALSE(delete_file("nothere.txt"));
  EXPECT_EQ(dos_error(), dos_file_not_found);
  EXPECT_FALSE(delete_file("nodir\\x.txt"));
  EXPECT_EQ(dos_error(), dos_path_not_found);
  EXPECT_TRUE(delete_file("B.txt"));
  EXPECT_FALSE(file_exists("b.txt"));
}

TEST(DosPath, TruncateCutsAPlainFileOnly) {
  TempDir dir{TempDir::current};
  dir.write("Mail.Box", "kept|cut");
  dir.mkdir("d");
  EXPECT_TRUE(truncate_file("MAIL.BOX", 4));  // found as a DOS lookup finds it
  EXPECT_EQ(contents("Mail.Box"), "kept");
  EXPECT_FALSE(truncate_file("d", 0));
  EXPECT_EQ(dos_error(), dos_access_denied);
  EXPECT_FALSE(truncate_file("nothere.txt", 0));
  EXPECT_EQ(dos_error(), dos_file_not_found);
  EXPECT_FALSE(file_exists("nothere.txt"));  // never created
}

TEST(DosPath, ReplaceAcrossFileSystemsLosesNothing) {
  TempDir dir{TempDir::current};
  std::string other = "/dev/shm/kvrepl" + std::to_string(::getpid());
  struct stat a, b;
  if (::stat("/dev/shm", &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  { std::ofstream(other, std::ios::binary) << "filtered"; }
  dir.write("korvel.rec", "raw");
  ::chmod((dir / "korvel.rec").c_str(), 0600);
  EXPECT_TRUE(replace_file("C:" + other, "korvel.rec"));
  EXPECT_EQ(read_file(dir / "korvel.rec"), "filtered");
  struct stat st;
  ::stat((dir / "korvel.rec").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no copy left over
}

TEST(DosPath, FileTimesReadAndSet) {
  TempDir dir{TempDir::current};
  dir.write("t.obj", "x");
  std::int64_t t = 0;
  ASSERT_TRUE(set_file_time("T.OBJ", 668'000'000));
  ASSERT_TRUE(get_file_time("t.obj", t));
  EXPECT_EQ(t, 668'000'000);
  EXPECT_FALSE(get_file_time("none.c", t));
  EXPECT_EQ(dos_error(), dos_file_not_found);
  EXPECT_FALSE(set_file_time("none.c", 1));  // a touch never creates the file
  EXPECT_FALSE(file_exists("none.c"));
}

TEST(DosPath, ProgramNamesFollowTheExeRule) {
  TempDir dir{TempDir::current};
  dir.write("kvfilter", "#!/bin/sh\n", true);
  dir.write("notes", "plain text");
  dir.write("real.exe", "MZ");
  struct Case {
    const char* dos;
    bool exists;
    std::string program;
  } cases[] = {
      {"kvfilter.exe", true, dir / "kvfilter"},
      {"KVFILTER.COM", true, dir / "kvfilter"},
      {"kvfilter", true, dir / "kvfilter"},
      {"notes.exe", false, ""},  // not a program
      {"notes", true, ""},
      {"real.exe", true, ""},  // a file of that exact name, not executable
      {"uuencode.exe", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_exists(c.dos), c.exists) << c.dos;
    EXPECT_EQ(resolve_program_file(c.dos), c.program) << c.dos;
  }
}

TEST(DosPath, ArgumentsWithADriveLetterBecomeHostPaths) {
  TempDir dir{TempDir::current};
  dir.mkdir("share/etc");
  ScopedEnv f_drive(drive_variable('F'), dir / "share");
  struct Case {
    std::string word, host;
  } cases[] = {
      {"F:\\etc\\kvupdate.mak", dir / "share/etc/kvupdate.mak"},
      {"c:/tmp", "/tmp"},
      {"F:", dir / "share"},
      {"G:\\x", "G:\\x"},  // unknown drive: left alone
      {"a:b", "a:b"},
      {"-f", "-f"},
      {"korvel.rec", "korvel.rec"},
      {"http://x", "http://x"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_argument(c.word), c.host) << c.word;
}

// A word naming an entry of the current directory goes to the program as that entry's host
// name, whether the directory's listing is yet to be read or kept from earlier batches.
TEST(DosPath, ArgumentsOfTheCurrentDirectoryAreItsEntries) {
  TempDir dir{TempDir::current};
  dir.write("Data.TXT", "d");
  dir.write("plain.c", "p");
  dir.mkdir("Sub");
  ::symlink("nowhere", (dir / "dangling.c").c_str());
  const std::pair<const char*, const char*> cases[] = {
      {"data.txt", "Data.TXT"}, {"plain.c", "plain.c"},   {"PLAIN.C", "plain.c"}, {"sub", "Sub"},
      {"missing.o", "missing.o"}, {"dangling.c", "dangling.c"}, {"-c", "-c"},     {".", "."},
  };
  for (int batch = 0; batch < 3; ++batch) {
    LookupBatch one_moment;
    for (const auto& [word, host] : cases) EXPECT_EQ(host_argument(word), host) << word << ", batch " << batch;
  }
}

// Lookups of names that are not there exactly reuse one listing of a directory that has not
// changed for a while; a change made since, even one that puts the directory's time back,
// is still seen.
TEST(DosPath, ReusedDirectoryListingSeesEveryChange) {
  TempDir dir{TempDir::current};
  dir.mkdir("d");
  dir.write("d/Alpha.txt", "a");
  ::sleep(3);  // the directory's times are now old enough for its listing to be kept
  EXPECT_EQ(resolved("d\\ALPHA.TXT"), dir / "d/Alpha.txt");
  EXPECT_EQ(resolved("d\\gamma.txt"), dir / "d/gamma.txt");  // not there: as written

  struct stat before {};
  ASSERT_EQ(::stat((dir / "d").c_str(), &before), 0);
  dir.write("d/GAMMA.TXT", "g");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "d").c_str(), times, 0), 0);
  EXPECT_EQ(resolved("d\\gamma.txt"), dir / "d/GAMMA.TXT");

  dir.write("d/BETA.TXT", "b");
  EXPECT_EQ(resolved("d\\beta.txt"), dir / "d/BETA.TXT");
  EXPECT_EQ(contents("d\\alpha.txt"), "a");
}

// A listing made while a batch lives serves that batch only; after it, and in the next
// batch, a change made meanwhile is seen.
TEST(DosPath, ListingMadeInABatchServesThatBatchOnly) {
  TempDir dir{TempDir::current};
  dir.mkdir("d");
  dir.write("d/Alpha.text", "a");
  auto look_in_a_batch = [&](const char* name) {
    LookupBatch batch;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(resolved("d\\alpha.TEXT"), dir / "d/Alpha.text");
    return resolved(std::string("d\\") + name);
  };
  EXPECT_EQ(look_in_a_batch("betaversion.text"), dir / "d/betaversion.text");  // not there yet
  dir.write("d/BETAVERSION.TEXT", "");
  EXPECT_EQ(look_in_a_batch("betaversion.text"), dir / "d/BETAVERSION.TEXT");
  dir.write("d/Gammaversion.text", "");
  EXPECT_EQ(resolved("d\\gammaversion.text"), dir / "d/Gammaversion.text");
}

TEST(DosPath, KeptListingFollowsEveryKindOfChangeAtOnce) {
  TempDir dir{TempDir::current};
  dir.mkdir("d");
  dir.mkdir("elsewhere");
  dir.write("d/alpha.TXT", "lower");
  dir.write("d/Alpha.txt", "upper");
  dir.write("elsewhere/In.txt", "in");
  auto run = [&](const std::string& command) {
    ASSERT_EQ(std::system(("cd " + dir.path().string() + " && " + command).c_str()), 0);
  };
  // Each lookup comes straight after the change, with no time for the directory's times to age.
  struct Step {
    const char* change;
    const char* dos;
    const char* host;
  } steps[] = {
      {"true", "d\\ALPHA.TXT", "d/Alpha.txt"},  // of two cases the least in byte order
      {"rm d/Alpha.txt", "d\\ALPHA.TXT", "d/alpha.TXT"},
      {"mv d/alpha.TXT d/Moved.txt", "d\\moved.TXT", "d/Moved.txt"},
      {"true", "d\\ALPHA.TXT", "d/ALPHA.TXT"},  // gone: as written
      {"mv elsewhere/In.txt d/In.txt", "d\\IN.TXT", "d/In.txt"},
      {"mv d/In.txt elsewhere/", "d\\IN.TXT", "d/IN.TXT"},
      {"rm -r d && mkdir d && touch d/New.txt", "d\\NEW.TXT", "d/New.txt"},
      {"true", "d\\MOVED.TXT", "d/MOVED.TXT"},
      {"mkdir d/Sub && touch d/Sub/Deep.txt", "d\\sub\\deep.txt", "d/Sub/Deep.txt"},
  };
  for (const auto& s : steps) {
    run(s.change);
    EXPECT_EQ(resolved(s.dos), dir / s.host) << s.change;
  }
}

// A burst of changes larger than one read of the kernel's reports takes (a command that
// writes thousands of files) is taken in whole by the next batch's lookups.
TEST(DosPath, KeptListingTakesInABurstOfChangesWhole) {
  TempDir dir{TempDir::current};
  dir.mkdir("d");
  dir.write("d/Alpha.txt", "a");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(resolved("d\\ALPHA.TXT"), dir / "d/Alpha.txt");  // read, then kept
  // 3,000 reports of 64 bytes each: three reads' worth.
  const std::string stem(40, 'n');
  for (int i = 1000; i < 4000; ++i) {
    int fd = ::open((dir / ("d/" + stem + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  LookupBatch batch;
  const std::string upper_stem(40, 'N');
  for (const char* last : {"1000", "2500", "3999"})
    EXPECT_EQ(resolved("d\\" + upper_stem + last), dir / ("d/" + stem + last)) << last;
}

TEST(DosPath, ProgramSearchSeesProgramsComeAndGo) {
  TempDir dir{TempDir::current};
  dir.mkdir("bin");
  ScopedEnv path("PATH", dir / "bin");
  EXPECT_EQ(find_program("tool"), "");
  dir.write("bin/Tool", "#!/bin/sh\n", true);
  EXPECT_EQ(find_program("tool"), dir / "bin/Tool");
  dir.write("TOOL.COM", "#!/bin/sh\n", true);  // the current directory comes first
  EXPECT_EQ(find_program("tool"), dir / "TOOL.COM");
  ::unlink((dir / "TOOL.COM").c_str());
  dir.write("tool", "not a program");  // there, but not a program: the search goes on
  EXPECT_EQ(find_program("tool"), dir / "bin/Tool");
  ::unlink((dir / "bin/Tool").c_str());
  EXPECT_EQ(find_program("tool"), "");
}

// A search asked again gives what it gave only while nothing it met has changed: each
// change below comes after the same search has been answered from kept listings.
TEST(DosPath, ProgramSearchAskedAgainSeesEveryChange) {
  TempDir dir{TempDir::current};
  dir.mkdir("bin");
  dir.mkdir("more");
  dir.write("more/tool", "#!/bin/sh\n", true);
  dir.write("bin/TOOL", "#!/bin/sh\n", false);
  ScopedEnv path("PATH", (dir / "bin" + ":" + dir / "more").c_str());
  auto settled = [](const std::string& expected, const char* step) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(find_program("tool"), expected) << step << ", search " << i;
  };
  settled(dir / "more/tool", "an earlier entry that is no program");
  ::chmod((dir / "bin/TOOL").c_str(), 0755);  // a mode changes no listing
  settled(dir / "bin/TOOL", "that entry made a program");
  ::unlink((dir / "bin/TOOL").c_str());
  settled(dir / "more/tool", "that program removed");
  dir.write("Tool.exe", "#!/bin/sh\n", true);
  settled(dir / "Tool.exe", "a program in the current directory");
  ::unlink((dir / "Tool.exe").c_str());
  settled(dir / "more/tool", "it removed again");
  ::chmod((dir / "more/tool").c_str(), 0644);
  settled("", "the program no longer one");
  ::chmod((dir / "more/tool").c_str(), 0755);
  settled(dir / "more/tool", "a program again");
  // The directory PATH names replaced by another of the same name.
  ASSERT_EQ(::rename((dir / "bin").c_str(), (dir / "old").c_str()), 0);
  dir.mkdir("bin");
  dir.write("bin/tool", "#!/bin/sh\n", true);
  settled(dir / "bin/tool", "a directory replaced");
  {
    ScopedEnv other("PATH", (dir / "more" + ":" + dir / "bin").c_str());
    settled(dir / "more/tool", "another PATH");
  }
  settled(dir / "bin/tool", "PATH as it was");
}

TEST(DosPath, FileTimesOfNamesInTheCurrentDirectoryFollowItsChanges) {
  TempDir dir{TempDir::current};
  dir.write("Data.TXT", "d");
  dir.write("long file name.text", "l");
  dir.mkdir("sub");
  dir.write("sub/Inner.c", "i");
  ::symlink("nowhere", (dir / "dangling.c").c_str());
  struct Step {
    const char* change;  // a shell command run in the directory first
    const char* dos;
    int error;  // 0: the time is found
  } steps[] = {
      {"true", "data.txt", 0},
      {"true", "LONGFI~1.TEX", 0},
      {"true", "sub\\inner.C", 0},
      {"true", "nothere.txt", dos_file_not_found},
      {"true", "dangling.c", dos_file_not_found},
      {"touch NOTHERE.TXT", "nothere.txt", 0},
      {"rm Data.TXT", "data.txt", dos_file_not_found},
      {"touch data.txt", "DATA.TXT", 0},
      {"true", "nodir\\x.c", dos_path_not_found},
  };
  for (const auto& s : steps) {
    ASSERT_EQ(std::system(("cd " + dir.path().string() + " && " + s.change).c_str()), 0);
    std::int64_t t = 0;
    set_dos_error(0);
    EXPECT_EQ(get_file_time(s.dos, t), s.error == 0) << s.change << " " << s.dos;
    if (s.error) { EXPECT_EQ(dos_error(), s.error) << s.dos; }
  }
  // A current directory that was removed holds nothing, and says so as before.
  dir.mkdir("sub/gone");
  ASSERT_EQ(::chdir((dir / "sub/gone").c_str()), 0);
  ASSERT_EQ(::rmdir((dir / "sub/gone").c_str()), 0);
  std::int64_t t = 0;
  EXPECT_FALSE(get_file_time("x.c", t));
  EXPECT_EQ(dos_error(), dos_path_not_found);
}

// A directory asked for once is either read or asked for each case of the name, by its size;
// both give the exact name, else the least in byte order of its other cases, else nothing,
// whatever the kind of entry.
TEST(DosPath, OtherCasesAreFoundAlikeInSmallAndLargeDirectories) {
  struct Case {
    std::vector<const char*> entries;  // a trailing '/' makes a directory, a '@' a dangling link
    const char* asked;
    const char* found;  // the name as asked when nothing is found
  } cases[] = {
      {{"ABCDEFG", "AbCdEfG"}, "abcdefg", "ABCDEFG"},
      {{"abcdefg", "ABCDEFG"}, "abcdefg", "abcdefg"},
      {{"abcdefh", "bcdefga"}, "abcdefg", "abcdefg"},
      {{"Makefile.H"}, "makefile.h", "Makefile.H"},
      {{"SUBDIR/"}, "subdir", "SUBDIR"},
      {{"DANGLING@"}, "dangling", "DANGLING"},
      {{"lib.a", "LIB.A"}, "Lib.a", "LIB.A"},
  };
  // Each directory stays until the end: a new one in the place of one asked for already
  // could take its identity, and be taken for a directory asked for before.
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int filler : {0, 1500}) {
    for (const Case& c : cases) {
      const TempDir& dir = *dirs.emplace_back(std::make_unique<TempDir>());
      for (int i = 0; i < filler; ++i) dir.write("filler" + std::to_string(i), "");
      for (std::string entry : c.entries) {
        if (entry.back() == '/') dir.mkdir(entry.substr(0, entry.size() - 1));
        else if (entry.back() == '@') ::symlink("nowhere", (dir / entry.substr(0, entry.size() - 1)).c_str());
        else dir.write(entry, "");
      }
      EXPECT_EQ(resolved(dos_form(dir.path()) + "\\" + c.asked), dir / c.found)
          << c.asked << " among " << filler << " other entries";
    }
  }
}
