/*
 * Runs interpreter lines inside this process and checks their status, their output and what they
 * leave on disk. A typical test makes a temporary current directory, passes lines through run(),
 * which catches descriptors 1 and 2 in files, and compares the Result. Others call find_program
 * and start_program directly, to check the search and the start without a line. Lines within a
 * test often build on the files of earlier ones, so their order matters. Environment, umask and
 * switch character belong to the whole process and are set back by scoped objects or by hand.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/command/command.h"
#include "platform/command/line_state.h"
#include "platform/dos/dos_path.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace platform;

namespace {
// What a line left behind: the status run_command_line returned, and the bytes that the
// interpreter and the programs it started wrote to descriptors 1 and 2.
struct Result {
  int status;
  std::string out, err;
};

// Runs a command line with this process's standard output and error caught in files.
Result run(const std::string& line) {
  // mkstemp writes the chosen name over the six X, so these must be writable arrays; the names
  // serve again below to read and unlink the files.
  char out_name[] = "/tmp/kvout.XXXXXX", err_name[] = "/tmp/kverr.XXXXXX";
  int out = ::mkstemp(out_name), err = ::mkstemp(err_name);
  // Text still buffered by stdio from before would otherwise be flushed into the capture files and
  // count as the line's output.
  std::fflush(nullptr);
  // The swap is made on descriptors, not on stdio streams, because a child program inherits
  // descriptors 1 and 2; this way its output is caught along with the interpreter's own.
  int saved_out = ::dup(1), saved_err = ::dup(2);
  ::dup2(out, 1);
  ::dup2(err, 2);
  int status = run_command_line(line);
  // Must come before the descriptors go back, or text still buffered would land on the real output
  // and be missing from the Result.
  std::fflush(nullptr);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  ::close(out);
  ::close(err);
  Result r{status, read_file(out_name), read_file(err_name)};
  ::unlink(out_name);
  ::unlink(err_name);
  return r;
}

std::string upper_name(std::string name) {
  // toupper is undefined for a negative char value, hence the step through unsigned char.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// A program in the current directory that writes its arguments, one a line, to args.out.
void write_arg_program(const TempDir& dir, const std::string& name) {
  // The quoted "$@" keeps each argument whole, so a blank inside one stays on its line and an
  // empty argument gives an empty line. The single > replaces the list of an earlier run.
  dir.write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.out\nexit 0\n", true);
}
}  // namespace

// ECHO drops one separator, a blank or a dot, and keeps the blanks between words, while those
// around the text go: "  echo padded   " gives "padded". The number after EXIT becomes the status
// of the line, through COMMAND /C as well.
TEST(Command, EchoExitAndCls) {
  TempDir dir{TempDir::current};
  struct Case {
    std::string line;
    int status;
    std::string out;
  } cases[] = {
      {"echo hello  world", 0, "hello  world\n"},
      {"ECHO", 0, "ECHO is on\n"},
      {"echo.", 0, "\n"},
      {"echo.text", 0, "text\n"},
      {"echo off", 0, ""},
      {"  echo padded   ", 0, "padded\n"},
      {"exit", 0, ""},
      {"EXIT 3", 3, ""},
      {"cls", 0, ""},  // not a terminal: nothing written
      {"", 0, ""},
      {"command /c echo inner", 0, "inner\n"},
      {"COMMAND.COM /C exit 4", 4, ""},
  };
  for (const auto& c : cases) {
    Result r = run(c.line);
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.out, c.out) << c.line;
  }
}

TEST(Command, RedirectionToFilesAndDevices) {
  TempDir dir{TempDir::current};
  dir.write("in.txt", "from a file\n");
  EXPECT_EQ(run("echo one > out.txt").status, 0);
  EXPECT_EQ(run("echo two>>OUT.TXT").status, 0);  // case fallback finds the same file
  EXPECT_EQ(read_file(dir / "out.txt"), "one\ntwo\n");
  EXPECT_EQ(run("echo three >out.txt").status, 0);
  EXPECT_EQ(read_file(dir / "out.txt"), "three\n");
  EXPECT_EQ(run("cat < in.txt > copy.txt").status, 0);  // a host program takes both
  EXPECT_EQ(read_file(dir / "copy.txt"), "from a file\n");
  // The device is known in any case, with or without its colon, and must not leave a file of that
  // name behind.
  for (const char* nul : {"nul", "NUL", "Nul:", "nul:"}) {
    Result r = run(std::string("echo gone > ") + nul);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << nul;
    EXPECT_FALSE(std::filesystem::exists(dir / nul)) << nul;
  }
  // Output that cannot be written is a failure, not a success.
  if (::access("/dev/full", W_OK) == 0) {
    // /dev/full can be opened but refuses each write with "no space left", so the failure shows
    // only once text is written, not when the redirection is set up.
    for (const char* line : {"echo lost > /dev/full", "type in.txt > /dev/full"}) {
      Result full = run(line);
      EXPECT_EQ(full.status, 1) << line;
      EXPECT_NE(full.err.find("Insufficient disk space"), std::string::npos) << line << ": " << full.err;
    }
  }
  // CON leads to the standard output of the line, which run() has caught.
  Result con = run("echo shown > CON");
  EXPECT_EQ(con.out, "shown\n");
  // The directory nodir does not exist, so the target cannot be opened. A > with no name after it,
  // tried next, fails with the same status.
  Result bad = run("echo x > nodir\\out.txt");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Path not found"), std::string::npos);
  EXPECT_EQ(run("echo x >").status, 1);
  // "command /c" runs its line with the redirections given to it.
  EXPECT_EQ(run("command /c echo inner > inner.txt").out, "");
  EXPECT_EQ(read_file(dir / "inner.txt"), "inner\n");
  EXPECT_EQ(run("command /c cat < in.txt >> inner.txt").status, 0);
  EXPECT_EQ(read_file(dir / "inner.txt"), "inner\nfrom a file\n");
}

TEST(Command, PrnGoesToThePrinterCommand) {
  TempDir dir{TempDir::current};
  // The hexadecimal escape ends at the g, which is no hexadecimal digit. A word starting with a to
  // f in this place would be drawn into the escape and change the byte.
  dir.write("korvel_.tmp", "line one\r\nline two\r\n\x1Agarbage");
  {
    // KVHOST_PRINTER holds a shell command that gets the printed bytes on its standard input. This
    // one starts its file anew for each print, so a later check sees the last print alone.
    ScopedEnv printer("KVHOST_PRINTER", ("cat > " + (dir / "printed")).c_str());
    EXPECT_EQ(run("type korvel_.tmp > PRN").status, 0);
    // The printer gets the file's bytes up to its Ctrl-Z.
    EXPECT_EQ(read_file(dir / "printed"), "line one\r\nline two\r\n");
    EXPECT_EQ(run("echo via a program | cat > prn").status, 0);  // a pipe goes to the host shell
    EXPECT_EQ(run("printf printed > prn:").status, 0);           // a host program's output
    EXPECT_EQ(read_file(dir / "printed"), "printed");
  }
  {
    // This printer quits without reading its input. Its status 9 must become the status of the
    // line, whether the output comes at once or after the printer has gone.
    ScopedEnv printer("KVHOST_PRINTER", "exit 9");
    EXPECT_EQ(run("echo x > prn").status, 9);  // a failing printer is not a success
    // Output that comes after the printer has quit: the printer's failure, not the pipe's.
    EXPECT_EQ(run("sh -c \"sleep 0.2; echo late\" > prn").status, 9);
  }
  // With no printer command and a PATH that leads to a directory not there, nothing can take the
  // print; the message must then name the variable to set.
  ScopedEnv printer("KVHOST_PRINTER", nullptr);
  ScopedEnv path("PATH", (dir / "nobin").c_str());
  Result none = run("echo x > PRN");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("KVHOST_PRINTER"), std::string::npos);
}

// The steps share their files: COPY makes c.txt, REN turns it into d.txt and ERASE removes that,
// so a step moved or dropped changes what later ones find.
TEST(Command, TypeDelCopyAndRen) {
  TempDir dir{TempDir::current};
  dir.write("a.txt", "A\r\n");
  dir.write("b.txt", "B\r\n");
  dir.write("keep.dat", "K");
  dir.mkdir("sub");
  // The access time is left alone and the modification time set to a fixed moment long past, which
  // a new file would not get by itself.
  struct timespec times[2] = {{0, UTIME_OMIT}, {668'000'000, 0}};
  ::utimensat(AT_FDCWD, (dir / "a.txt").c_str(), times, 0);

  // TYPE to the standard output turns CR LF into LF, while the same command sent to PRN keeps both
  // bytes.
  EXPECT_EQ(run("type a.txt").out, "A\n");
  EXPECT_EQ(run("type missing.txt").status, 1);
  EXPECT_EQ(run("type").status, 1);

  Result c = run("copy a.txt c.txt");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "        1 file(s) copied\n");
  EXPECT_EQ(read_file(dir / "c.txt"), "A\r\n");  // bytes as they are
  struct stat st;
  ::stat((dir / "c.txt").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 668'000'000);     // the source's time goes with it
  // C.TXT finds c.txt through the case fallback. A copy that emptied its target before noticing
  // this would lose the content checked next.
  EXPECT_EQ(run("copy c.txt C.TXT").status, 1);  // onto itself
  EXPECT_EQ(read_file(dir / "c.txt"), "A\r\n");
  EXPECT_EQ(run("copy *.txt sub").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "sub/b.txt"));
  // The star in the target takes the stem of each source, so sub\b.txt becomes b.bak in the
  // current directory.
  EXPECT_EQ(run("copy sub\\*.txt *.bak").status, 0);
  EXPECT_EQ(read_file(dir / "b.bak"), "B\r\n");
  EXPECT_EQ(run("copy nothing.txt x.txt").status, 1);
  EXPECT_EQ(run("copy a.txt /b b2.txt /v").status, 0);  // switches are passed over

  EXPECT_EQ(run("ren c.txt d.txt").status, 0);
  EXPECT_EQ(read_file(dir / "d.txt"), "A\r\n");
  // The host's rename() would silently replace an existing target, so REN has to look for one
  // first.
  EXPECT_EQ(run("ren d.txt a.txt").status, 1);  // the target exists
  EXPECT_EQ(read_file(dir / "a.txt"), "A\r\n");
  EXPECT_EQ(run("ren *.bak *.old").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "b.old"));
  EXPECT_EQ(run("ren a.txt sub\\a.txt").status, 1);

  EXPECT_EQ(run("del *.old").status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "b.old"));
  EXPECT_EQ(run("erase D.TXT").status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "d.txt"));
  Result gone = run("del d.txt");
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("File not found"), std::string::npos);
  dir.write("ro.txt", "R");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  // The host needs write permission on the directory alone to unlink a file, so DEL must look at
  // the file's own mode to keep this one.
  EXPECT_EQ(run("del ro.txt").status, 1);  // read-only stays, as on DOS
  EXPECT_TRUE(std::filesystem::exists(dir / "ro.txt"));
  // NUL ends the input at once, which stands for no answer. Keeping the files is then not a
  // failure, and the status stays 0.
  EXPECT_EQ(run("del sub < nul").status,
            0);  // a directory: all its files, after asking; no answer keeps them
  EXPECT_TRUE(std::filesystem::exists(dir / "sub/a.txt"));
  dir.write("yes", "y\n");
  // With y as the answer the files go, but the directory that held them stays.
  EXPECT_EQ(run("del sub\\*.* < yes").status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "sub/a.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "sub"));
}

// COPY writes beside its target under a name of its own; a link laid there beforehand
// under the name it would have used leads nowhere.
TEST(Command, CopyNeverWritesThroughALinkBesideTheTarget) {
  TempDir dir{TempDir::current};
  dir.write("a.txt", "new\r\n");
  dir.write("victim", "keep");
  dir.mkdir("sub");
  // Both names end in this process's number, as a predictable temporary name would. The links lead
  // to victim, so a write through either of them would show in its content.
  for (const char* name : {".kvcopy.", ".kvreplace."})
    ::symlink((dir / "victim").c_str(),
              (dir / ("sub/" + std::string(name) + std::to_string(::getpid()))).c_str());
  EXPECT_EQ(run("copy a.txt sub").status, 0);
  EXPECT_EQ(read_file(dir / "sub/a.txt"), "new\r\n");
  EXPECT_EQ(read_file(dir / "victim"), "keep");
  // A known umask makes the expected mode certain: 0750 has none of the bits of 022, so the copy
  // must arrive with 0750 exactly.
  mode_t old_mask = ::umask(022);
  ::chmod((dir / "a.txt").c_str(), 0750);
  EXPECT_EQ(run("copy a.txt b.txt").status, 0);
  ::umask(old_mask);
  struct stat st;
  ::stat((dir / "b.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0750u);  // the source's permissions, less the umask's
}

TEST(Command, ProgramSearchAndDriveArguments) {
  TempDir dir{TempDir::current};
  dir.mkdir("share/etc");
  dir.mkdir("bin");
  write_arg_program(dir, "kvfilter");
  dir.write("bin/onpath", "#!/bin/sh\necho on path\n", true);
  dir.write("bin/fails", "#!/bin/sh\nexit 5\n", true);
  dir.write("bin/noshebang", "echo run by sh\n", true);
  ScopedEnv path("PATH", ((dir / "bin") + ":/usr/bin:/bin").c_str());
  // The drive's variable holds the host directory that stands behind F:.
  ScopedEnv f_drive(drive_variable('F'), (dir / "share").c_str());

  // An ending .exe or .com in the name asked for does not hinder the search: kvfilter.exe finds
  // kvfilter, and onpath.com finds bin/onpath.
  EXPECT_EQ(find_program("kvfilter.exe"), dir / "kvfilter");
  EXPECT_EQ(find_program("KVFILTER"), dir / "kvfilter");
  EXPECT_EQ(find_program("onpath"), dir / "bin/onpath");
  EXPECT_EQ(find_program("onpath.com"), dir / "bin/onpath");
  EXPECT_EQ(find_program("copy"), "");
  EXPECT_EQ(find_program(".\\kvfilter.exe"), dir / "kvfilter");
  EXPECT_EQ(find_program("bin\\onpath"), dir / "bin/onpath");

  EXPECT_EQ(run("kvfilter.exe korvel.rec > nul").status, 0);
  EXPECT_EQ(read_file(dir / "args.out"), "korvel.rec\n");
  // A path on a mapped drive is translated even when no such file exists: F:\etc\kvupdate.mak
  // becomes share/etc/kvupdate.mak under the test directory, and c:/tmp becomes /tmp. The quotes
  // make two words one argument, and a:b passes unchanged.
  EXPECT_EQ(run("kvfilter F:\\etc\\kvupdate.mak c:/tmp -f \"two words\" a:b").status, 0);
  EXPECT_EQ(read_file(dir / "args.out"), dir / "share/etc/kvupdate.mak\n/tmp\n-f\ntwo words\na:b\n");
  EXPECT_EQ(run("onpath").out, "on path\n");
  EXPECT_EQ(run("fails").status, 5);
  // This file has no #! line, so the kernel refuses to execute it and it has to be handed to sh.
  EXPECT_EQ(run("noshebang").out, "run by sh\n");
  Result missing = run("no_such_program_here");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Bad command or file name\n");
}

// The search order: the current directory, then PATH's in turn; in each the name in any case,
// then with ".com" and ".exe". A program found under its exact name in a later directory
// does not win over another case of it in an earlier one, nor does a file of that exact
// name that is not a program win over a candidate after it.
TEST(Command, ProgramSearchOrderHoldsWhateverIsFoundByItsExactName) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, bool>> files;  // path, executable
    const char* found;
  };
  // In the first case Tool in the current directory beats the exact bin/tool, because the
  // directory counts before the spelling. In the third bin/tool is not executable, so the search
  // goes on within bin to TOOL.COM before it looks into more.
  const Case cases[] = {
      {"tool", {{"Tool", true}, {"bin/tool", true}}, "Tool"},
      {"tool", {{"bin/TOOL", true}, {"more/tool", true}}, "bin/TOOL"},
      {"tool", {{"bin/tool", false}, {"bin/TOOL.COM", true}, {"more/tool", true}}, "bin/TOOL.COM"},
      {"tool", {{"bin/tool", true}, {"bin/TOOL", true}}, "bin/tool"},
      {"tool", {{"more/tool", true}}, "more/tool"},
      {"tool.exe", {{"bin/TOOL.EXE", false}, {"more/tool.exe", true}}, "more/tool.exe"},
  };
  for (const Case& c : cases) {
    // A new directory for each case, since programs left from an earlier one would be found by the
    // next search.
    TempDir dir{TempDir::current};
    dir.mkdir("bin");
    dir.mkdir("more");
    for (const auto& [path, executable] : c.files) dir.write(path, "#!/bin/sh\n", executable);
    // A directory named twice is searched as once.
    ScopedEnv path("PATH", (dir / "bin" + ":" + dir / "bin" + "::" + dir / "more").c_str());
    EXPECT_EQ(find_program(c.name), dir / c.found) << c.name << " -> " << c.found;
  }
}

// Only a line holding '|' goes to the host shell; nothing else of a line is ever run by it.
TEST(Command, LineWithoutAPipeNeverReachesTheHostShell) {
  TempDir dir{TempDir::current};
  // A shell reading any of these would create pwned: by backquotes, by $( ), in a subshell, or as
  // a second command after &, ; or &&. None of them holds a |.
  const char* lines[] = {
      "masm a`touch pwned`.asm,a.obj;",
      "nothere $(touch pwned)",
      "nothere & touch pwned",
      "nothere ; touch pwned",
      "x=7; touch pwned",
      "(touch pwned)",
      "`touch pwned`",
      "nothere && touch pwned",
  };
  for (const char* line : lines) {
    Result r = run(line);
    EXPECT_EQ(r.status, 1) << line;
    // The exact text shows that the interpreter itself refused the line; a shell would complain in
    // words of its own.
    EXPECT_EQ(r.err, "Bad command or file name\n") << line;
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned")) << line;
  }
  // The counterpart: with a | the line does reach the shell, and cat passes the text on.
  EXPECT_EQ(run("echo piped | cat").out, "piped\n");
}

// ECHO is the interpreter's, whatever the host has on PATH under that name.
TEST(Command, InternalCommandNamesAreNeverHostPrograms) {
  TempDir dir{TempDir::current};
  dir.mkdir("bin");
  // A host program is planted in bin under each of these names, so a search that did not know a
  // name as internal would find something to start.
  const char* names[] = {"echo", "type",    "del", "erase", "copy", "ren",   "rename", "cls",
                         "exit", "command", "net", "rem",   "cd",   "chdir", "md",     "mkdir",
                         "rd",   "rmdir",   "set", "path",  "if",   "pause"};
  for (const char* name : names)
    dir.write(std::string("bin/") + name, "#!/bin/sh\necho host > host.out\n", true);
  ScopedEnv path("PATH", ((dir / "bin") + ":/usr/bin:/bin").c_str());
  for (const char* name : names) {
    // Each name is tried in small and capital letters and with a DOS ending, because the search
    // also tries a name without its ending and could reach the planted program that way.
    for (std::string form :
         {std::string(name), upper_name(name), std::string(name) + ".exe", upper_name(name) + ".COM"}) {
      EXPECT_EQ(find_program(form), "") << form;
      StartResult result;
      EXPECT_EQ(start_program({form, "x"}, result), -1) << form;
      EXPECT_EQ(result, StartResult::not_found) << form;
    }
  }
  EXPECT_EQ(find_program("bin\\echo"), dir / "bin/echo");  // a path names the file itself
  EXPECT_EQ(run("echo hello > out.txt").status, 0);
  EXPECT_EQ(read_file(dir / "out.txt"), "hello\n");
  // Each planted program writes host.out, so its absence shows that ECHO was handled inside the
  // interpreter.
  EXPECT_FALSE(std::filesystem::exists(dir / "host.out"));
}

// A program gets the file the user named, however DOS names it; other words stay as they are.
TEST(Command, ArgumentsNamingFilesByDosPathsReachTheProgramInHostForm) {
  TempDir dir{TempDir::current};
  dir.mkdir("sub");
  dir.write("sub/x.txt", "");
  // Too long for a DOS name, so the line below reaches it by its alias LONGFI~1.TEX: six letters,
  // ~1 and the first three letters of the ending.
  dir.write("longfilename.text", "");
  dir.write("Mixed.Txt", "");
  write_arg_program(dir, "prog");
  const std::string words = "sub\\x.txt LONGFI~1.TEX mixed.txt sub\\ sub\\missing.txt -c /d *.txt";
  const std::string expected =
      "sub/x.txt\nlongfilename.text\nMixed.Txt\nsub\nsub\\missing.txt\n-c\n/d\n*.txt\n";
  EXPECT_EQ(run("prog " + words).status, 0);
  EXPECT_EQ(read_file(dir / "args.out"), expected);
  std::vector<std::string> direct = {"prog"};
  // Cuts the same words at each blank for the direct start. The last word has no blank after it,
  // so j becomes the size and i then steps past the end.
  for (std::size_t i = 0, j; i < words.size(); i = j + 1) {
    j = words.find(' ', i);
    if (j == std::string::npos) j = words.size();
    direct.push_back(words.substr(i, j - i));
  }
  StartResult result;
  EXPECT_EQ(start_program(direct, result), 0);
  // Both ways of starting must hand over the same words, since a direct start translates file
  // names too.
  EXPECT_EQ(read_file(dir / "args.out"), expected);
}

TEST(Command, DirectStartPassesWordsUninterpreted) {
  TempDir dir{TempDir::current};
  write_arg_program(dir, "prog");
  StartResult result;
  // No interpreter reads these words, so > and | arrive as arguments and $HOME is not expanded.
  // The drive C: is still translated, while F:, which has no mapping here, is left alone.
  EXPECT_EQ(start_program({"prog.exe", ">", "out", "|", "$HOME", "F:\\nomap", "C:\\tmp"}, result), 0);
  EXPECT_EQ(result, StartResult::started);
  EXPECT_EQ(read_file(dir / "args.out"), ">\nout\n|\n$HOME\nF:\\nomap\n/tmp\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));

  // DEL exists only inside the interpreter, so a direct start has nothing to run.
  start_program({"del", "x"}, result);
  EXPECT_EQ(result, StartResult::not_found);
  // The count includes the program's own name, so 47 arguments are the most that one start takes.
  std::vector<std::string> words(48, "w");
  words[0] = "prog";
  EXPECT_EQ(start_program(words, result), 0);
  EXPECT_EQ(result, StartResult::started);
  words.push_back("w");
  EXPECT_EQ(start_program(words, result), -1);  // 49 words cannot be started
  // The program itself can be found, so the result is failed and not not_found.
  EXPECT_EQ(result, StartResult::failed);
  // Written without execute permission; the ending .exe alone does not make a program.
  dir.write("noexec.exe", "");
  start_program({"noexec.exe"}, result);
  EXPECT_EQ(result, StartResult::not_found);  // not a program
}

// A started program gets its words by the C start-up rule; redirections are found first, and
// the internal commands keep their own words (ECHO shows the quotes as written).
TEST(Command, ProgramLinesAreSplitByTheStartUpRule) {
  TempDir dir{TempDir::current};
  write_arg_program(dir, "prog");
  struct {
    const char* line;
    const char* args;
  } cases[] = {
      {R"(prog "a b" c)", "a b\nc\n"},
      {R"(prog -DMSG="\"hi there\"" x.c)", "-DMSG=\"hi there\"\nx.c\n"},
      {R"(prog "" \\" a\")", "\n\\ a\"\n"},
      {R"(prog "a > b" > out.txt)", "a > b\n"},
      {R"(prog "unclosed > to the end)", "unclosed > to the end\n"},
      {R"("prog" x)", "x\n"},
  };
  for (const auto& c : cases) {
    // Removed first, so that a program that did not run cannot pass by the list of the line
    // before.
    std::filesystem::remove(dir / "args.out");
    Result r = run(c.line);
    EXPECT_EQ(r.status, 0) << c.line << ": " << r.err;
    EXPECT_EQ(read_file(dir / "args.out"), c.args) << c.line;
  }
  // Made by the one line whose second > stands outside the quotes; the program wrote nothing to
  // its standard output.
  EXPECT_TRUE(std::filesystem::exists(dir / "out.txt"));
  EXPECT_EQ(run(R"(echo "a  b" \"c\")").out, "\"a  b\" \\\"c\\\"\n");
  EXPECT_EQ(run(R"(command /c prog "one word")").status, 0);
  EXPECT_EQ(read_file(dir / "args.out"), "one word\n");
}

TEST(Command, RemIgnoresTheRestOfItsLine) {
  TempDir dir{TempDir::current};
  // The first line holds a > and the second a |, so REM has to be recognised before a redirection
  // is opened and before a line is handed to the host shell.
  for (const char* line : {"rem > made.txt", "REM | touch pwned", "rem", "Rem if exist x del x"}) {
    Result r = run(line);
    EXPECT_EQ(r.status, 0) << line;
    EXPECT_EQ(r.out + r.err, "") << line;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "made.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(Command, DirectoryCommands) {
  TempDir dir{TempDir::current};
  // RD gives this one message for three causes: a directory that is not empty, a file, and a name
  // that is not there.
  const std::string not_removed = "Invalid path, not directory,\nor directory not empty\n";
  dir.write("file.txt", "");
  // The lines run in this order on purpose: the second "md sub" fails because the first made the
  // directory, and "rd sub" fails because it holds deeper by then.
  struct {
    const char* line;
    int status;
    std::string err;
  } cases[] = {
      {"md sub", 0, ""},
      {"MKDIR SUB\\deeper", 0, ""},  // found again in another case
      {"md sub", 1, "Unable to create directory\n"},
      {"md nodir\\x", 1, "Unable to create directory\n"},
      {"md", 1, "Required parameter missing\n"},
      {"rd sub", 1, not_removed},
      {"rd file.txt", 1, not_removed},
      {"rmdir nodir", 1, not_removed},
      {"rd", 1, "Required parameter missing\n"},
      {"cd nowhere", 1, "Invalid directory\n"},
      {"chdir file.txt", 1, "Invalid directory\n"},
  };
  for (const auto& c : cases) {
    Result r = run(c.line);
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.err, c.err) << c.line;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub/deeper"));

  // The change of directory outlasts its line: the interpreter runs inside its caller.
  EXPECT_EQ(run("cd sub").status, 0);
  // Asked of the process itself, not of the interpreter, to show that its real working directory
  // moved.
  EXPECT_EQ(std::filesystem::current_path(), dir / "sub");
  Result shown = run("cd");
  EXPECT_EQ(shown.out, current_directory() + "\n");
  EXPECT_EQ(shown.out.substr(0, 3), "C:\\");
  // CD with a drive alone shows the directory of that drive and changes nothing.
  EXPECT_EQ(run("cd").out, run("cd c:").out);
  EXPECT_EQ(run("CHDIR ..").status, 0);
  EXPECT_EQ(std::filesystem::current_path(), dir.path());
  // The inner directory has to go first, since RD removes only an empty one.
  EXPECT_EQ(run("rd sub\\deeper").status, 0);
  EXPECT_EQ(run("rmdir sub").status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
}

// SET and PATH change the environment of their line (and of what it starts), not the caller's.
TEST(Command, SetAndPathHoldForTheirLine) {
  TempDir dir{TempDir::current};
  write_arg_program(dir, "prog");
  dir.mkdir("bin");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  ScopedEnv kept("KV_KEPT", "old");
  {
    // While this object lives, the run() calls below see each other's changes; when its block ends
    // the old environment returns, as the checks after it show.
    LineState line;  // as if these commands were one line
    EXPECT_EQ(run("set kv_new=Mixed Case  value").status, 0);
    // SET turns the name into capitals but keeps the case and the blanks of the value. The
    // assertion stops the test here if the variable is missing, since the next check needs its
    // text.
    ASSERT_NE(std::getenv("KV_NEW"), nullptr);
    EXPECT_STREQ(std::getenv("KV_NEW"), "Mixed Case  value");
    EXPECT_NE(run("set").out.find("\nKV_NEW=Mixed Case  value\n"), std::string::npos);
    // An empty value removes the variable instead of leaving it set to nothing.
    EXPECT_EQ(run("set KV_KEPT=").status, 0);
    EXPECT_EQ(std::getenv("KV_KEPT"), nullptr);
    EXPECT_EQ(run("prog $KV_NEW").status, 0);  // a program's own words are never expanded
    EXPECT_EQ(read_file(dir / "args.out"), "$KV_NEW\n");

    EXPECT_EQ(run("path").out, "PATH=C:\\usr\\bin;C:\\bin\n");
    // A lone semicolon clears the path: the variable is removed, and PATH then reports that there
    // is none.
    EXPECT_EQ(run("path ;").status, 0);
    EXPECT_EQ(std::getenv("PATH"), nullptr);
    EXPECT_EQ(run("path").out, "No Path\n");
    EXPECT_EQ(run("PATH C:\\usr\\bin;c:/bin").status, 0);
    EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin");
  }
  EXPECT_EQ(std::getenv("KV_NEW"), nullptr);
  EXPECT_STREQ(std::getenv("KV_KEPT"), "old");
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin");
  // With no outer LineState the line ends inside run(), so its setting is already gone when the
  // next check asks for it.
  EXPECT_EQ(run("set kv_alone=x").status, 0);
  EXPECT_EQ(std::getenv("KV_ALONE"), nullptr);

  // Three broken forms: a setting without =, a setting without a name, and a path of two words.
  for (const char* line : {"set kv_x", "set =value", "path a b"}) {
    Result r = run(line);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_EQ(r.err, "Syntax error\n") << line;
  }
}

TEST(Command, IfRunsItsCommandWhenTheConditionHolds) {
  TempDir dir{TempDir::current};
  dir.write("in.txt", "");
  dir.mkdir("sub");
  dir.write("fails", "#!/bin/sh\nexit 5\n", true);
  // A condition that fails leaves status 0 and runs nothing, as "if exist nofile fails" shows; one
  // that holds passes on the status of its command, 5 for the same program. With no program
  // started ERRORLEVEL is 0, so "errorlevel 0" holds and "errorlevel 1" does not. A line with no
  // condition or no command is a syntax error with status 1.
  struct {
    const char* line;
    int status;
    std::string out;
    std::string err = "";
  } cases[] = {
      {"if exist in.txt echo yes", 0, "yes\n"},
      {"IF EXIST IN.TXT echo any case", 0, "any case\n"},
      {"if exist *.txt echo wild", 0, "wild\n"},
      {"if exist nofile echo yes", 0, ""},
      {"if exist sub echo a directory is no file", 0, ""},
      {"if not exist nofile echo not there", 0, "not there\n"},
      {"if not exist in.txt echo there", 0, ""},
      {"if a==a echo same", 0, "same\n"},
      {"if a == a echo blanks around", 0, "blanks around\n"},
      {"if A==a echo case matters", 0, ""},
      {"if not A==a echo differs", 0, "differs\n"},
      {"if \"\"==\"\" echo \"quotes as written\"", 0, "\"quotes as written\"\n"},
      {"if errorlevel 0 echo none started", 0, "none started\n"},
      {"if errorlevel 1 echo never", 0, ""},
      {"if exist in.txt exit 3", 3, ""},
      {"if exist in.txt fails", 5, ""},
      {"if exist nofile fails", 0, ""},
      {"if exist in.txt if not exist nofile echo nested", 0, "nested\n"},
      {"if", 1, "", "Syntax error\n"},
      {"if not", 1, "", "Syntax error\n"},
      {"if exist", 1, "", "Syntax error\n"},
      {"if exist in.txt", 1, "", "Syntax error\n"},
      {"if errorlevel x echo x", 1, "", "Syntax error\n"},
      {"if a echo x", 1, "", "Syntax error\n"},
      {"if a b==c echo x", 1, "", "Syntax error\n"},
      {"if a==a", 1, "", "Syntax error\n"},
  };
  for (const auto& c : cases) {
    Result r = run(c.line);
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_EQ(r.err, c.err) << c.line;
  }
  // The command is a line of its own: its redirection happens only when it runs.
  EXPECT_EQ(run("if exist nofile echo x > never.txt").status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "never.txt"));
  // Nothing is caught by run() because the redirection belongs to the inner ECHO, whose text goes
  // to the file.
  EXPECT_EQ(run("if exist in.txt echo written > out.txt").out, "");
  EXPECT_EQ(read_file(dir / "out.txt"), "written\n");
  {
    LineState line;  // ERRORLEVEL is the last program's status on the line
    run("fails");
    // The test holds for the status and each number below it: 5 is at least 5, but it is not at
    // least 6.
    EXPECT_EQ(run("if errorlevel 5 echo five").out, "five\n");
    EXPECT_EQ(run("if errorlevel 6 echo six").out, "");
  }
  EXPECT_EQ(run("if errorlevel 1 echo a new line starts at 0").out, "");
}

TEST(Command, PauseWaitsForOneByte) {
  TempDir dir{TempDir::current};
  dir.write("keys.txt", "xy");
  dir.write("empty.txt", "");
  // The end of the input counts as a key: empty.txt has no byte to give, and PAUSE still ends with
  // status 0.
  for (const char* line : {"pause < keys.txt", "PAUSE < empty.txt"}) {
    Result r = run(line);
    EXPECT_EQ(r.status, 0) << line;
    EXPECT_EQ(r.out, "Press any key to continue . . .\n") << line;
  }
  // The prompt goes to the standard output of the line, so a redirection takes it along.
  EXPECT_EQ(run("pause < keys.txt > nul").out, "");
}

TEST(Command, InterruptKeysGoToTheChild) {
  TempDir dir{TempDir::current};
  // The handling of SIGINT before any child starts, kept to compare with what is in force after
  // both starts.
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  // The child's Ctrl-C reaches it (and ends it); the parent is not touched.
  dir.write("selfint", "#!/bin/sh\nkill -INT $PPID\nkill -INT $$\nsleep 5\n", true);
  // The script first interrupts its parent, which is this test, and then itself. The test would
  // end here if SIGINT kept its default effect while a child runs. The child's own end is reported
  // as 128 plus the signal number, 130 for SIGINT.
  EXPECT_EQ(run("selfint").status, 128 + SIGINT);
  StartResult result;
  // The direct start has to shield its caller in the same way as the interpreter's line.
  EXPECT_EQ(start_program({"selfint"}, result), 128 + SIGINT);
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);  // the caller's handling is back
}

TEST(Command, NetUseMapsUsesAndUnmaps) {
  TempDir dir{TempDir::current};
  // The server's directory has capitals that the lines below do not use, so the lookup has to
  // ignore case.
  dir.mkdir("unc/FileServ/pkg/etc");
  dir.write("unc/FileServ/pkg/etc/kvupdate.mak", "all:\n");
  ScopedEnv root("KVHOST_UNC_ROOT", (dir / "unc").c_str());
  ScopedEnv clean(drive_variable('F'), nullptr);

  Result map = run("net use F: \\\\fileserv\\pkg");
  EXPECT_EQ(map.status, 0);
  EXPECT_EQ(map.out, "The command completed successfully.\n");
  // The mapping is kept in this process's environment, where programs started later inherit it.
  // Unlike a SET, it outlasts its line.
  EXPECT_EQ(std::string(std::getenv("KVHOST_DRIVE_F")), dir / "unc/FileServ/pkg");
  EXPECT_TRUE(file_exists("F:\\etc\\kvupdate.mak"));
  dir.write("showf", "#!/bin/sh\nprintf %s \"$KVHOST_DRIVE_F\"\n", true);
  EXPECT_EQ(run("showf").out, dir / "unc/FileServ/pkg");     // the programs started afterwards see it
  EXPECT_EQ(run("NET USE f: \\\\fileserv\\pkg").status, 2);  // in use already

  Result unmap = run("net use f: /d");
  EXPECT_EQ(unmap.status, 0);
  EXPECT_EQ(std::getenv("KVHOST_DRIVE_F"), nullptr);
  EXPECT_FALSE(file_exists("F:\\etc\\kvupdate.mak"));

  // F: is unmapped again when these run. Status 2 means a well-formed request that could not be
  // carried out, status 1 a line whose form is wrong. A share given as .. is no valid name, so it
  // cannot lead out of the root directory.
  struct Case {
    std::string line;
    int status;
    std::string message;
  } failures[] = {
      {"net use F: /d", 2, "The network connection could not be found."},
      {"net use F: /delete", 2, "The network connection could not be found."},
      {"net use F: \\\\fileserv\\nothere", 2, "The network path was not found."},
      {"net use F: \\\\fileserv\\..\\..", 2, "The network name cannot be found."},
      {"net use F: \\\\fileserv", 2, "The network name cannot be found."},
      {"net use C: \\\\fileserv\\pkg", 2, "The local device name is already in use."},
      {"net use F:", 1, "The syntax of this command is:"},
      {"net use FF: \\\\fileserv\\pkg", 1, "The syntax of this command is:"},
      {"net view", 1, "The syntax of this command is:"},
  };
  for (const auto& c : failures) {
    Result r = run(c.line);
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.line << ": " << r.err;
  }
  // None of the failed lines may leave the drive mapped.
  EXPECT_EQ(std::getenv("KVHOST_DRIVE_F"), nullptr);
}

TEST(Command, CommandStartsTheUserShellWithThePromptHint) {
  TempDir dir{TempDir::current};
  // Stands in for a shell: it records the PS1 it was given and its first argument, parted by a |.
  dir.write("fakesh", "#!/bin/sh\nprintf '%s|%s' \"$PS1\" \"$1\" > shell.out\n", true);
  dir.mkdir("b");
  // Called as bash, it gets --rcfile, a file and -i. It copies the text of that file while it
  // runs, followed by the two switches.
  dir.write("b/bash", "#!/bin/sh\ncat \"$2\" > shell.out\necho \"$1 $3\" >> shell.out\n", true);
  ScopedEnv prompt("PROMPT", "[$P]-Type 'EXIT' To Return$G");
  {
    ScopedEnv shell("SHELL", (dir / "fakesh").c_str());
    EXPECT_EQ(run("command").status, 0);
    std::string shown = read_file(dir / "shell.out");
    // The directory stands in PS1 as a command substitution, so the shell works it out anew for
    // each prompt instead of keeping the one it started in.
    EXPECT_EQ(shown.rfind("[$(", 0), 0u) << shown;
    EXPECT_NE(shown.find(")]-Type 'EXIT' To Return>|-i"), std::string::npos) << shown;
  }
  ScopedEnv shell("SHELL", (dir / "b/bash").c_str());
  EXPECT_EQ(run("COMMAND").status, 0);
  std::string rc = read_file(dir / "shell.out");
  EXPECT_NE(rc.find(". ~/.bashrc"), std::string::npos);
  EXPECT_NE(rc.find("__kv_prompt_0='['\n"), std::string::npos) << rc;
  // The literal text is held in single quotes. A quote within it is written '\'': the quoting
  // ends, an escaped quote follows, and the quoting opens again.
  EXPECT_NE(rc.find("__kv_prompt_1=']-Type '\\''EXIT'\\'' To Return>'\n"), std::string::npos) << rc;
  // PS1 refers to the text by variables. Bash does not expand the value of a variable a second
  // time, so nothing in that text is run.
  EXPECT_NE(rc.find("PS1='${__kv_prompt_0}$(__kv_dos_directory)${__kv_prompt_1}'"), std::string::npos) << rc;
  EXPECT_NE(rc.find("--rcfile -i"), std::string::npos);
}

// The hint's literal text is shown as it is and never run, by sh and by bash alike.
TEST(Command, PromptTextIsNeverRunByTheShell) {
  TempDir dir{TempDir::current};
  dir.write("in.txt", "exit\n");
  ScopedEnv home("HOME", dir.path().c_str());  // no start-up file of the user's
  // In the hint $$ stands for one dollar sign, so the text reads as a command substitution; the
  // backquotes after it are another. Either would leave a file if it were run.
  ScopedEnv prompt("PROMPT", "$$(touch ran1)`touch ran2`\\ [$P]$G");
  // Bash shows the text whole. For sh the dollar sign, the backquotes and the backslash are left
  // out, so its own expansion of PS1 finds nothing to run.
  struct Case {
    const char* shell;
    std::string shown;
  } cases[] = {
      {"/bin/bash", "$(touch ran1)`touch ran2`\\ [" + dos_form(dir.path()) + "]>"},
      {"/bin/sh", "(touch ran1)touch ran2 [" + dos_form(dir.path()) + "]>"},
  };
  for (const auto& c : cases) {
    // A shell that this host does not have is passed over.
    if (::access(c.shell, X_OK) != 0) continue;
    ScopedEnv shell("SHELL", c.shell);
    Result r = run("command < in.txt");
    EXPECT_EQ(r.status, 0) << c.shell;
    // An interactive shell writes its prompt to standard error, so it is looked for there.
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << c.shell << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "ran1")) << c.shell;
    EXPECT_FALSE(std::filesystem::exists(dir / "ran2")) << c.shell;
  }
}

// $P shows the current directory in DOS form wherever the user goes: the start directory
// as the rest of the host layer names it (an alias for a name DOS cannot hold), another
// directory by its drive, a mapped drive's root included.
TEST(Command, PromptShowsTheDirectoryInDosForm) {
  TempDir dir{TempDir::current};
  dir.mkdir("Mail Folder/sub");
  dir.mkdir("share/etc");
  ASSERT_TRUE(change_directory("Mail Folder"));
  // The / binds before the +, so dir / "share" is the host path put into the text. The same holds
  // for the command line below.
  dir.write("in.txt", "cd sub\ncd /\ncd " + dir / "share" + "\ncd etc\nexit\n");
  ScopedEnv home("HOME", dir.path().c_str());
  ScopedEnv drive("KVHOST_DRIVE_F", (dir / "share").c_str());
  ScopedEnv prompt("PROMPT", "[$P]$G");
  const std::string start = current_directory();
  ASSERT_NE(start.find("MAILFO~1"), std::string::npos) << start;
  const std::string expected = "[" + start + "]>[" + start.substr(0, start.rfind('\\')) +
                               "\\Mail Folder\\sub]>[C:\\]>[F:\\]>[F:\\etc]>";
  for (const char* shell_path : {"/bin/sh", "/bin/bash"}) {
    if (::access(shell_path, X_OK) != 0) continue;
    ScopedEnv shell("SHELL", shell_path);
    Result r = run("command < " + dir / "in.txt");
    EXPECT_EQ(r.status, 0) << shell_path;
    std::string prompts;  // what the shell wrote after its start-up complaints
    // Takes each piece from a [ to the next > and drops what lies between. Setting at to the end
    // of a piece lets the search go on behind it.
    for (std::size_t at = r.err.find('['); at != std::string::npos; at = r.err.find('[', at + 1)) {
      std::size_t end = r.err.find(">", at);
      if (end == std::string::npos) break;
      prompts += r.err.substr(at, end + 1 - at);
      at = end;
    }
    EXPECT_EQ(prompts, expected) << shell_path << ": " << r.err;
  }
}

TEST(Command, SwitchCharacterKeepsItsValue) {
  char old = get_switch_char();
  EXPECT_EQ(old, '/');
  set_switch_char('-');
  EXPECT_EQ(get_switch_char(), '-');
  // The character is shared by the whole process, so the old one is put back for the tests that
  // follow.
  set_switch_char(old);
}
