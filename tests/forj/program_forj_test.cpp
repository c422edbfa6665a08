// The real forj on real makefiles and files in temporary directories: the cases that need
// files, times or programs of their own (the plain makefile cases are data/, read by
// program_cases_test.cpp).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

Output forj(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
  RunOptions options;
  options.input = input;
  return run_program(dir.path(), FORJ_PROGRAM, args, options);
}

void write_script(const TempDir& dir, const std::string& name, const std::string& body) {
  dir.write(name, "#!/bin/sh\n" + body + "\n");
  chmod((dir / name).c_str(), 0755);
}

TEST(ForjProgram, ChoosesTheMakefile) {
  TempDir dir;
  dir.write("mk", "t:\n\techo from mk\n");
  dir.write("Makefile", "t:\n\techo from makefile\n");
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-fmk"}, "echo from mk\nfrom mk\n"},
      {{"-f", "mk"}, "echo from mk\nfrom mk\n"},
      {{"-nf", "mk"}, "echo from mk\n"},
      {{"-n"}, "echo from makefile\n"},  // "makefile" found whatever its case
      {{"-", "-s"}, "from makefile\n"},
  };
  for (const auto& c : cases) {
    Output o = forj(dir, c.args);
    EXPECT_EQ(o.status, 0) << c.args[0] << o.err;
    EXPECT_EQ(o.out, c.out) << c.args[0];
  }
  Output in = forj(dir, {"-f", "-"}, "t:\n\techo from input\n");
  EXPECT_EQ(in.out, "echo from input\nfrom input\n");
}

TEST(ForjProgram, StartUpFailures) {
  TempDir dir;
  const std::string usage = "usage: make [-f makefile] [-ainpqrst] [<macro>=<val>...] [target(s)...]\n";
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-x"}, usage},
      {{"-s", "-f"}, usage},
      {{"-f", "nope"}, "make: cannot open `nope'\n"},
      {{}, "make: cannot open `makefile'\n"},
  };
  for (const auto& c : cases) {
    Output o = forj(dir, c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
  }
  // A makefile that exists but cannot be opened: its error number in hexadecimal.
  std::filesystem::create_directory(dir.path() / "makefile");
  Output o = forj(dir, {});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "make: cannot open `makefile'; error 05\n");
}

TEST(ForjProgram, ComparesRealFileTimes) {
  TempDir dir;
  write_script(dir, "build", "echo built >> log");
  dir.write("makefile", "app: a.obj b.obj\n\tbuild\na.obj: a.c\n\tbuild\nb.obj: b.c\n\tbuild\n");
  for (auto name : {"app", "a.obj", "b.obj", "a.c", "b.c"}) dir.write(name, "x");
  for (auto name : {"a.c", "b.c"}) dir.set_time(name, 1000000);
  for (auto name : {"a.obj", "b.obj", "app"}) dir.set_time(name, 1000000);

  Output same = forj(dir, {});
  EXPECT_EQ(same.out, "make: `app' is up to date\n");
  EXPECT_EQ(forj(dir, {"-q"}).status, 0);

  dir.set_time("b.c", 1000001);
  EXPECT_EQ(forj(dir, {"-q"}).status, 1);
  EXPECT_FALSE(dir.exists("log"));
  Output touched = forj(dir, {});
  EXPECT_EQ(touched.status, 0) << touched.err;
  EXPECT_EQ(touched.out, "build\nbuild\n");  // b.obj, then app
  EXPECT_EQ(dir.read("log"), "built\nbuilt\n");
}

TEST(ForjProgram, TouchesExistingFilesOnly) {
  TempDir dir;
  dir.write("makefile", "t: d\n\tnever\nm: d\n\tnever\n");
  dir.write("t", "");
  dir.write("d", "");
  dir.set_time("t", 1000000);
  dir.set_time("d", 1000001);
  long before = std::time(nullptr);
  Output o = forj(dir, {"-t", "t", "m"});
  EXPECT_EQ(o.out, "    touch(`t')\n    touch(`m')\nmake: `m' not touched\n");
  EXPECT_GE(dir.time_of("t"), before);
  EXPECT_FALSE(dir.exists("m"));
  dir.set_time("t", 1000000);
  EXPECT_EQ(forj(dir, {"-ts"}).out, "");
  EXPECT_GE(dir.time_of("t"), before);
}

TEST(ForjProgram, RunsProgramsDirectlyAndBuiltInsThroughTheInterpreter) {
  TempDir dir;
  dir.write("src.txt", "payload\n");
  dir.write("makefile",
            "all: copied\n"
            "\techo a > b\n"  // ECHO, never the host's echo: the redirection works
            "\tsay c > d\n"   // a program that is found gets '>' as an argument
            "\t-del missing.txt\n"
            "\t@echo quiet\n"
            "copied: src.txt\n"
            "\tcopy src.txt copied\n");
  write_script(dir, "say", "echo \"$@\"");
  Output o = forj(dir, {});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.read("copied"), "payload\n");
  EXPECT_EQ(dir.read("b"), "a\n");
  EXPECT_FALSE(dir.exists("d"));
  EXPECT_NE(o.out.find("echo a > b\nsay c > d\nc > d\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("del missing.txt\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" (ignored)\nquiet\n"), std::string::npos) << o.out;
}

// A caller may leave signals ignored. SIGCHLD so would have each child reaped before forj
// could wait for it; the others pass on to every command, as a shell passes them, where the
// interrupt keys come back to their defaults.
TEST(ForjProgram, SignalsTheCallerLeftIgnored) {
  TempDir dir;
  dir.write("makefile", "all:\n\tgrep SigIgn /proc/self/status\n\tgrep SigIgn /proc/self/status\n");
  RunOptions options;
  options.ignored_signals = {SIGCHLD, SIGUSR2, SIGINT, SIGQUIT};
  Output o = run_program(dir.path(), FORJ_PROGRAM, {"-s"}, options);
  ASSERT_EQ(o.status, 0) << o.err;
  std::size_t commands = 0;
  for (std::size_t at = o.out.find("SigIgn:"); at != std::string::npos; at = o.out.find("SigIgn:", at + 1)) {
    ++commands;
    unsigned long long ignored = std::strtoull(o.out.c_str() + at + 7, nullptr, 16);
    EXPECT_NE(ignored & (1ull << (SIGUSR2 - 1)), 0u) << o.out;
    for (int s : {SIGCHLD, SIGINT, SIGQUIT}) EXPECT_EQ(ignored & (1ull << (s - 1)), 0u) << s << ": " << o.out;
  }
  EXPECT_EQ(commands, 2u) << o.out;
}

// A file name may hold what a host shell acts on; a command whose program is missing must
// not run any of it.
TEST(ForjProgram, MissingProgramIsABadCommandNeverAShellLine) {
  TempDir dir;
  dir.write("a`pwn`.asm", "");
  dir.write("makefile", "all: a`pwn`.obj\n");
  write_script(dir, "pwn", "touch pwned");
  RunOptions options;
  options.env = {{"PATH", dir.path().string() + ":/usr/bin:/bin"}};
  Output o = run_program(dir.path(), FORJ_PROGRAM, {}, options);
  EXPECT_FALSE(dir.exists("pwned"));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "masm a`pwn`.asm,a`pwn`.obj ;\nmake: error code 1\n");
  EXPECT_EQ(o.err, "Bad command or file name\n");
}

TEST(ForjProgram, FailingCommandRemovesTargetUnlessPrecious) {
  for (bool precious : {false, true}) {
    TempDir dir;
    write_script(dir, "fail3", "echo half > t.obj; exit 3");
    dir.write("makefile", std::string(precious ? ".PRECIOUS: t.obj\n" : "") +
                              "t.obj: t.c\n\tfail3\n\techo never\nafter:\n\techo never\n");
    dir.write("t.c", "");
    Output o = forj(dir, {"t.obj", "after"});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.out, precious ? "fail3\nmake: error code 3\n"
                              : "fail3\nmake: error code 3\nmake: `t.obj' removed.\n");
    EXPECT_EQ(dir.exists("t.obj"), precious);
  }
}

// Under a limit on the size of files, the interpreter's COPY inside forj gets a write error
// as on a full disk: its message, no work file of its own left, no cut target, and the run
// ends with the failed target removed; forj is not ended by the limit's signal.
TEST(ForjProgram, FileSizeLimitIsAWriteError) {
  TempDir dir;
  dir.write("big.dat", std::string(20000, 'x'));
  dir.write("makefile", "out.dat: big.dat\n\tcopy big.dat out.dat\n");
  RunOptions options;
  options.file_size_limit = 4096;
  Output o = run_program(dir.path(), FORJ_PROGRAM, {}, options);
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  EXPECT_NE(o.err.find("big.dat"), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("make: error code 1"), std::string::npos) << o.out;
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.dat", "makefile"}));
}

TEST(ForjProgram, CommandsThatCannotBeExecuted) {
  TempDir dir;
  std::string w49 = "echo";
  for (int i = 1; i < 49; ++i) w49 += " w";
  dir.write("makefile", "t:\n\t" + w49 + "\n");
  Output o = forj(dir, {});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "make: could not execute `" + w49 + "'\n");
}

// A DOS makefile's own commands; a change of directory lasts for the later commands and for
// the names forj looks up afterwards, as DOS's one current directory does.
TEST(ForjProgram, RunsTheInterpretersDirectoryAndConditionCommands) {
  TempDir dir;
  dir.mkdir("sub");
  dir.write("sub/x.txt", "");
  dir.write("old.txt", "");
  dir.write("makefile",
            "all: first second\n"
            "first:\n"
            "\t@rem clean up > never.txt\n"
            "\t@if exist old.txt del old.txt\n"
            "\t@md out\n"
            "\t@set CFLAGS=-O\n"
            "\t@echo made > out\\made.txt\n"
            "\t@if not exist out\\made.txt exit 1\n"
            "\t@del out\\made.txt\n"
            "\t@rd out\n"
            "\t@cd sub\n"
            "second: x.txt\n"
            "\t@cd\n");
  Output o = forj(dir, {});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(o.out.ends_with("\\SUB\n") || o.out.ends_with("\\sub\n")) << o.out;
  EXPECT_FALSE(dir.exists("old.txt"));
  EXPECT_FALSE(dir.exists("out"));
  EXPECT_FALSE(dir.exists("never.txt"));
}

// A file a command made is found by the names looked up after it, in any case, however many
// names were looked up in its directory before.
TEST(ForjProgram, NamesLookedUpAfterACommandSeeWhatItMade) {
  TempDir dir;
  dir.write("makefile",
            "all: gen use\n"
            "gen: missing1 missing2 missing3\n"
            "\t@echo made > Made.H\n"
            "use: made.h\n"
            "\t@echo used\n"
            "missing1 missing2 missing3:\n");
  Output o = forj(dir, {});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "used\n");
}

// A build directory of a few entries or of thousands (which is asked for each case of a name
// rather than read): another case of a dependant is its least in byte order, and a program
// there under another case is the one started.
TEST(ForjProgram, OtherCasesAreFoundAlikeInDirectoriesOfAnySize) {
  for (int filler : {0, 1500}) {
    TempDir dir;
    for (int i = 0; i < filler; ++i) dir.write("filler" + std::to_string(i), "");
    dir.write("makefile", "out: abcdefg.h\n\ttool\n");
    for (const char* name : {"ABCDEFG.H", "AbCdEfG.H", "out"}) dir.write(name, "");
    dir.set_time("AbCdEfG.H", 1000000);
    dir.set_time("out", 2000000);
    dir.set_time("ABCDEFG.H", 3000000);
    write_script(dir, "Tool", "echo Tool ran");
    Output o = forj(dir, {});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "tool\nTool ran\n") << filler << " other entries";
  }
}

// A program started directly cuts its words as its start-up code does: quotes hold blanks.
TEST(ForjProgram, QuotedArgumentsReachTheProgramWhole) {
  TempDir dir;
  write_script(dir, "args", "printf '%s\\n' \"$@\" > argv.txt");
  dir.write("makefile", "t:\n\t@printf \"[%s]\\n\" \"a b\" c\n\t@args -DMSG=\"\\\"hi there\\\"\" \"\" x.c\n");
  Output o = forj(dir, {});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "[a b]\n[c]\n");
  EXPECT_EQ(dir.read("argv.txt"), "-DMSG=\"hi there\"\n\nx.c\n");
}

// The same makefile under forj and under GNU make -r runs the same commands with the same
// words: suffix rules nested under suffix-rule targets, quoted arguments, and a link line
// of a thousand characters. Each command is a small program that logs the words it got.
TEST(ForjProgram, RunsTheSameCommandsAsGnuMake) {
  const char* gnu_make = "/usr/bin/make";
  if (::access(gnu_make, X_OK) != 0) GTEST_SKIP() << "GNU make is not installed";
  std::string objects[3];
  for (int i = 0; i < 38; ++i)
    objects[i / 13] +=
        " module_" + std::string(12, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".obj";
  const std::string makefile =
      ".SUFFIXES:\n"
      ".SUFFIXES: .exe .obj .c\n"
      "CFLAGS = -DMSG=\"\\\"hi there\\\"\" -I\"include dir\"\n"
      "OBJ0 =" +
      objects[0] + "\nOBJ1 =" + objects[1] + "\nOBJ2 =" + objects[2] +
      "\n"
      "all: a.obj b.obj prog.exe big_program.exe\n"
      "a.obj: b.obj defs.h\n"
      ".c.obj:\n"
      "\trec cc -c $(CFLAGS) $< -o $@ \"$*\"\n"
      ".obj.exe:\n"
      "\trec link $*.obj \"$@\"\n"
      "prog.exe: prog.obj lib.obj\n"
      "big_program.exe: $(OBJ0) $(OBJ1) $(OBJ2)\n"
      "\trec link $(OBJ0) $(OBJ1) $(OBJ2) -o $@\n";
  auto tree = [&](const TempDir& dir) {
    write_script(dir, "rec", "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> log; echo >> log");
    dir.write("makefile", makefile);
    for (const char* source : {"a.c", "b.c", "defs.h", "prog.c", "lib.c"}) {
      dir.write(source, "");
      dir.set_time(source, 2000000);
    }
    for (const char* object : {"prog.obj", "lib.obj"}) {
      dir.write(object, "");
      dir.set_time(object, 1000000);
    }
    for (const std::string& list : objects)
      for (std::size_t at = 1; at < list.size();) {
        std::size_t end = list.find(' ', at);
        if (end == std::string::npos) end = list.size();
        dir.write(list.substr(at, end - at), "");
        at = end + 1;
      }
  };
  TempDir with_forj, with_make;
  tree(with_forj);
  tree(with_make);
  RunOptions options;
  options.env = {{"PATH", with_forj.path().string() + ":/usr/bin:/bin"}};
  Output forj_run = run_program(with_forj.path(), FORJ_PROGRAM, {}, options);
  options.env = {{"PATH", with_make.path().string() + ":/usr/bin:/bin"}};
  Output make_run = run_program(with_make.path(), gnu_make, {"-r"}, options);
  ASSERT_EQ(forj_run.status, 0) << forj_run.err;
  ASSERT_EQ(make_run.status, 0) << make_run.err;

  std::string cc = "[cc][-c][-DMSG=\"hi there\"][-Iinclude dir]";
  std::string link = "[link]";
  for (const std::string& list : objects)
    for (std::size_t at = 1; at < list.size();) {
      std::size_t end = list.find(' ', at);
      if (end == std::string::npos) end = list.size();
      link += "[" + list.substr(at, end - at) + "]";
      at = end + 1;
    }
  link += "[-o][big_program.exe]";
  EXPECT_EQ(with_forj.read("log"), cc + "[b.c][-o][b.obj][b]\n" + cc + "[a.c][-o][a.obj][a]\n" + cc +
                                       "[prog.c][-o][prog.obj][prog]\n" + cc +
                                       "[lib.c][-o][lib.obj][lib]\n[link][prog.obj][prog.exe]\n" + link +
                                       "\n");
  EXPECT_EQ(with_forj.read("log"), with_make.read("log"));
  EXPECT_GE(("rec link" + objects[0] + objects[1] + objects[2] + " -o big_program.exe").size(), 1000u);
}

// A link line of a thousand characters runs whole, as long as the expanded line holds it:
// longer than a makefile line, it is made of three macros.
TEST(ForjProgram, LongCommandsRunWhole) {
  TempDir dir;
  write_script(dir, "args", "printf '%s\\n' \"$@\" > argv.txt");
  std::string makefile, expected;
  for (int part = 0; part < 3; ++part) {
    makefile += "OBJ" + std::to_string(part) + " =";
    for (int i = part * 13; i < part * 13 + 13; ++i) {
      std::string object =
          "module_" + std::string(12, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".obj";
      makefile += " " + object;
      expected += object + "\n";
    }
    makefile += "\n";
  }
  dir.write("makefile", makefile + "prog.exe:\n\t@args $(OBJ0) $(OBJ1) $(OBJ2)\n");
  ASSERT_GT(expected.size(), 1000u);
  Output o = forj(dir, {});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.read("argv.txt"), expected);
}

TEST(ForjProgram, CarriageReturnLineEndsAndCtrlZ) {
  TempDir dir;
  dir.write("makefile", "A = x\r\nt: \\\r\n  d\r\n\techo $(A)\r\n\x1Ajunk: :\n");
  dir.write("d", "");
  Output o = forj(dir, {});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "echo x\nx\n");
}

}  // namespace

namespace {

// "M0 = $(M1)" ... "M<n> = <last>": a chain of macros each referring to the next.
std::string macro_chain(int n, const std::string& last) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "M" + std::to_string(i) + " = $(M" + std::to_string(i + 1) + ")\n";
  return text + "M" + std::to_string(n) + " = " + last + "\n";
}

TEST(ForjProgram, DeepMacroChainsEndInAResultOrADiagnostic) {
  TempDir dir;
  dir.write("x", "");
  // References that double at each of 60 levels and end in nothing.
  std::string doubling;
  for (int i = 0; i < 60; ++i)
    doubling +=
        "D" + std::to_string(i) + " = $(D" + std::to_string(i + 1) + ")$(D" + std::to_string(i + 1) + ")\n";
  struct {
    const char* what;
    std::string makefile;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"in a rule line", macro_chain(100000, "x") + "t: $(M0)\n\techo $?\n", 0, "echo x\n", ""},
      {"in a command", macro_chain(100000, "x") + "t:\n\techo $(M0)\n", 0, "echo x\n", ""},
      {"back to its start", macro_chain(100000, "$(M0)") + "t: $(M0)\n", 1, "",
       "make: infinitely recursive macro M0\n"},
      {"too long at its end", macro_chain(100000, std::string(1000, 'v')) + "t: $(M0) $(M0)\n", 1, "",
       "make: expanded line too line near line 100002\n"},
      {"doubling into nothing", doubling + "t: x $(D0)\n\techo $?\n", 0, "echo x\n", ""},
  };
  for (const auto& c : cases) {
    dir.write("makefile", c.makefile);
    Output o = forj(dir, {"-n"});
    EXPECT_EQ(o.status, c.status) << c.what << ": " << o.err;
    EXPECT_EQ(o.out, c.out) << c.what;
    EXPECT_EQ(o.err, c.err) << c.what;
  }
}

}  // namespace
