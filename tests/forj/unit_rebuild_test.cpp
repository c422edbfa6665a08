// The rebuild decision, suffix rules, the options that change it, and the command runner,
// on a machine whose file times and programs the test sets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_host.h"

namespace {

using forj_test::FakeHost;
using forj_test::run_forj;

// Flattens a list into one string, so that a run's whole list of commands is compared in order
// with a single expected text. An empty list gives "", which is how a case says that nothing was
// started.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  // The separator goes in front of an item and only once there is text, so none is left at the
  // end: {"gen", "cat m"} becomes "gen; cat m". An empty string at the front adds no separator
  // either.
  for (const auto& l : lines) all += (all.empty() ? "" : "; ") + l;
  return all;
}

// One row of the three decision tables. The tables fill it by position, so a new field belongs at
// the end with a default value; placed anywhere else it would shift the later values of the rows
// already written.
struct Case {
  std::string what;
  // The text holds real tabs and line ends: a line that starts with a tab is a command of the rule
  // above it.
  std::string makefile;
  std::map<std::string, std::int32_t> times;  // the files that exist; -1: time unreadable
  // Options, targets and macro definitions in command-line order. With no target among them, the
  // first ordinary target of the makefile is made; names such as ".SUFFIXES" or ".c.obj" standing
  // before it are passed over.
  std::vector<std::string> args;
  // The echoed commands together with make's own messages, in the order they appear. Blanks are
  // kept as the expanded command has them, so the link rule shows two before its ";".
  std::string out;      // standard output
  // Here the words of a command are separated by one blank whatever the echo shows: "link
  // foo.obj,foo.exe  ;" is started as "link foo.obj,foo.exe ;".
  std::string started;  // programs started, "; " between them
  // The default values let a row for a successful run stop early, and they are still compared:
  // such a row demands status 0 and an empty error output.
  int status = 0;
  std::string err = "";
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Case. Without it a failing row would be shown as the raw bytes of the struct instead of its
// description.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Decision : public testing::TestWithParam<Case> {};

// Each row gets a new FakeHost, so times, started programs and read counts cannot leak from one
// row to the next. The host is filled before the run and its records are read after it.
TEST_P(Decision, RunsWhatIsOutOfDate) {
  const Case& c = GetParam();
  FakeHost host;
  for (const auto& [file, time] : c.times) {
    // Any negative time marks the file as one whose time cannot be read. It goes into a set of its
    // own and gets no entry in times, so it differs from a file that is simply left out of the
    // map.
    if (time < 0) host.unreadable.insert(file);
    else host.times[file] = time;
  }
  auto r = run_forj(host, c.makefile, c.args);
  // These are expectations and not assertions, so one failing row reports its output, programs,
  // status and errors together.
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(joined(host.started), c.started);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
}

// Only a strictly newer dependant makes a target out of date: with t at 5, d at 5 leaves it and d
// at 6 rebuilds it. With a at 6, b at 4 and c at 7, "$?" is "a c". In the row with t at 500, m at
// 5 is older than s at 6 and is made again; t then follows, because the new m counts as newer than
// 500. Single-colon lines for one name pool their dependants, so "cmd" gets both y and z, while
// each double-colon line is judged by its own.
INSTANTIATE_TEST_SUITE_P(
    Times, Decision,
    testing::Values(Case{"equal times are up to date",
                         "t: d\n\tbuild\n",
                         {{"t", 5}, {"d", 5}},
                         {},
                         "make: `t' is up to date\n",
                         ""},
                    Case{"a newer dependant rebuilds",
                         "t: d\n\tbuild $@\n",
                         {{"t", 5}, {"d", 6}},
                         {},
                         "build t\n",
                         "build t"},
                    Case{"a missing target with no dependants is built", "t:\n\tmk\n", {}, {}, "mk\n", "mk"},
                    Case{"an existing target with no dependants is left",
                         "t:\n\tmk\n",
                         {{"t", 5}},
                         {},
                         "make: `t' is up to date\n",
                         ""},
                    Case{"$? holds only the newer dependants",
                         "t: a b c\n\tar $@ $?\n",
                         {{"t", 5}, {"a", 6}, {"b", 4}, {"c", 7}},
                         {},
                         "ar t a c\n",
                         "ar t a c"},
                    Case{"a rebuilt dependant has the current time",
                         "t: m\n\tcat m\nm: s\n\tgen\n",
                         {{"t", 500}, {"m", 5}, {"s", 6}},
                         {},
                         "gen\ncat m\n",
                         "gen; cat m"},
                    Case{"one command list serves both rule lines",
                         "x: y\n\tcmd $?\nx: z\n",
                         {{"x", 5}, {"y", 6}, {"z", 7}},
                         {},
                         "cmd y z\n",
                         "cmd y z"},
                    Case{"double-colon lines run on their own",
                         "x:: y\n\tone $?\nx:: z\n\ttwo\n",
                         {{"x", 5}, {"y", 6}, {"z", 4}},
                         {},
                         "one y\n",
                         "one y"},
                    Case{"double-colon lines up to date",
                         "x:: y\n\tone\nx:: z\n\ttwo\n",
                         {{"x", 5}, {"y", 4}, {"z", 4}},
                         {},
                         "make: `x' is up to date\n",
                         ""},
                    Case{"targets on the command line in order",
                         "a:\n\tma\nb:\n\tmb\n",
                         {},
                         {"b", "a"},
                         "mb\nma\n",
                         "mb; ma"},
                    Case{"a macro after a target is a target",
                         "t:\n\tmt\n",
                         {{"t", 1}},
                         {"t", "A=B"},
                         "make: `t' is up to date\n",
                         "",
                         1,
                         "make: do not know how to make `A=B'\n"},
                    Case{"a missing dependant without rules",
                         "t: d\n\tx\n",
                         {},
                         {},
                         "",
                         "",
                         1,
                         "make: do not know how to make `d'\n"},
                    Case{"a cycle names the first name met again",
                         "a: b\n\tx\nb: a\n\ty\n",
                         {},
                         {},
                         "",
                         "",
                         1,
                         "make: circular dependency from `b'\n"},
                    Case{"an unreadable time",
                         "t: locked\n",
                         {{"locked", -1}},
                         {},
                         "",
                         "",
                         1,
                         "make: cannot open `locked'; error 5\n"}));

// With foo.obj at 5, foo.h at 6 and foo.c at 3, "echo $? $< $*" gives foo.h as the only newer
// dependant, then the source foo.c, then the base foo. A source must exist when the rule is looked
// for: foo.exe cannot be reached from foo.c alone, but it can once foo.obj has been made earlier
// in the same run. For CFLAGS the makefile's -g wins over the command line's -O2, which wins over
// the built-in -Ot.
INSTANTIATE_TEST_SUITE_P(
    SuffixRules, Decision,
    testing::Values(Case{"a rule line without commands gets the suffix rule",
                         "foo.obj: foo.h\n\n",
                         {{"foo.c", 3}, {"foo.h", 2}},
                         {},
                         "cc -Ot -c foo.c\n",
                         "cc -Ot -c foo.c"},
                    Case{"both dependants count, $< is the source",
                         "foo.obj: foo.h\n.c.obj:\n\techo $? $< $*\n",
                         {{"foo.obj", 5}, {"foo.c", 3}, {"foo.h", 6}},
                         {},
                         "echo foo.h foo.c foo\n",
                         "echo foo.h foo.c foo"},
                    Case{"a redefined suffix rule",
                         ".c.obj:\n\tmycc $< $* $@\nall: foo.obj\n",
                         {{"foo.c", 3}},
                         {},
                         "mycc foo.c foo foo.obj\n",
                         "mycc foo.c foo foo.obj"},
                    Case{"the assembler source comes first",
                         "all: x.obj\n",
                         {{"x.c", 3}, {"x.asm", 3}},
                         {},
                         "masm x.asm,x.obj ;\n",
                         "masm x.asm,x.obj ;"},
                    Case{"an emptied suffix list",
                         ".SUFFIXES:\nall: foo.obj\n",
                         {{"foo.c", 3}},
                         {},
                         "",
                         "",
                         1,
                         "make: do not know how to make `foo.obj'\n"},
                    Case{"-r leaves the suffix rules unused",
                         "all: foo.obj\n",
                         {{"foo.c", 3}},
                         {"-r"},
                         "",
                         "",
                         1,
                         "make: do not know how to make `foo.obj'\n"},
                    Case{"no chain through files still to be made",
                         "all: foo.exe\n",
                         {{"foo.c", 3}},
                         {},
                         "",
                         "",
                         1,
                         "make: do not know how to make `foo.exe'\n"},
                    Case{"a source made earlier in the run counts",
                         "all: foo.obj foo.exe\n",
                         {{"foo.c", 3}},
                         {},
                         "cc -Ot -c foo.c\nlink foo.obj,foo.exe  ;\n",
                         "cc -Ot -c foo.c; link foo.obj,foo.exe ;"},
                    Case{"a command-line CFLAGS replaces the built-in one",
                         "all: t.obj\n",
                         {{"t.c", 3}},
                         {"CFLAGS=-O2"},
                         "cc -O2 -c t.c\n",
                         "cc -O2 -c t.c"},
                    Case{"a makefile CFLAGS replaces the command line's",
                         "CFLAGS = -g\nall: t.obj\n",
                         {{"t.c", 3}},
                         {"CFLAGS=-O2"},
                         "cc -g -c t.c\n",
                         "cc -g -c t.c"},
                    Case{"suffix rules that lead back are a cycle",
                         ".SUFFIXES: .y\n.y.c:\n\tyacc $<\n.c.y:\n\tunyacc $<\nall: a.y\n",
                         {{"a.y", 3}, {"a.c", 4}},
                         {},
                         "",
                         "",
                         1,
                         "make: circular dependency from `a.y'\n"}));

// "$*" and "$<" belong to the name whose commands run, whatever was looked at on the way.
INSTANTIATE_TEST_SUITE_P(
    AutomaticMacros, Decision,
    testing::Values(Case{"a dependant's suffix rule leaves the parent's $< alone",
                         ".SUFFIXES: .o .c\n.c.o:\n\techo $<\nall: a.o b.o\na.o: b.o\n",
                         {{"a.c", 3}, {"b.c", 3}},
                         {},
                         "echo b.c\necho a.c\n",
                         "echo b.c; echo a.c"},
                    Case{"the built-in link rule links the name's own object",
                         "prog.exe: prog.obj lib.obj\n",
                         {{"prog.obj", 3}, {"lib.obj", 3}},
                         {},
                         "link prog.obj,prog.exe  ;\n",
                         "link prog.obj,prog.exe ;"},
                    Case{"a suffix rule's $* is the name's base, not its last dependant's",
                         ".c.obj:\n\tcc -c $*.c\nmain.obj: main.c defs.h\n",
                         {{"main.c", 3}, {"defs.h", 3}},
                         {},
                         "cc -c main.c\n",
                         "cc -c main.c"},
                    Case{"an explicit rule's $* and $<",
                         "main.obj: main.c defs.h\n\techo cc -c $*.c $<\n",
                         {{"main.c", 3}, {"defs.h", 3}},
                         {},
                         "echo cc -c main.c main.c\n",
                         "echo cc -c main.c main.c"},
                    Case{"$< comes from the line that holds the commands",
                         "x.obj: y\nx.obj: z\n\techo $< $*\n",
                         {{"y", 3}, {"z", 3}},
                         {},
                         "echo z x\n",
                         "echo z x"},
                    Case{"a name without a dot has no base; no dependant, no $<",
                         "all: sub\n\techo [$*] [$<]\nsub:\n\techo [$*] [$<]\n",
                         {},
                         {},
                         "echo [] []\necho [] [sub]\n",
                         "echo [] []; echo [] [sub]"},
                    Case{"each double-colon line has its own $<",
                         "x.out:: y\n\tone $<\nx.out:: z\n\ttwo $<\n",
                         {{"y", 3}, {"z", 3}},
                         {},
                         "one y\ntwo z\n",
                         "one y; two z"}));

// With -q nothing is printed or started and the status alone answers. In its third row t at 1000
// is newer than m at 5, yet the status is 1, because d at 6 makes m out of date and so t as well.
// The -n option outranks -s: the touch is still reported. It also shows a command marked "@", with
// the prefixes taken off. With -a and -t, d is touched before t although no rule makes it. The
// greeting for "love" is printed before the target is looked up, so it appears even when the run
// then fails.
INSTANTIATE_TEST_SUITE_P(
    Options, Decision,
    testing::Values(
        Case{"-q up to date", "t: d\n\tb\n", {{"t", 5}, {"d", 4}}, {"-q"}, "", "", 0},
        Case{"-q out of date", "t: d\n\tb\n", {{"t", 5}, {"d", 6}}, {"-q"}, "", "", 1},
        Case{"-q out of date through a dependant",
             "t: m\nm: d\n\tb\n",
             {{"t", 1000}, {"m", 5}, {"d", 6}},
             {"-q"},
             "",
             "",
             1},
        Case{"without -q the status is 0", "t: d\n\tb\n", {{"t", 5}, {"d", 6}}, {}, "b\n", "b", 0},
        Case{"-t touches", "t: d\n\tb\n", {{"t", 5}, {"d", 6}}, {"-t"}, "    touch(`t')\n", ""},
        Case{"-t -s is silent", "t: d\n\tb\n", {{"t", 5}, {"d", 6}}, {"-ts"}, "", ""},
        Case{"-t on a missing file",
             "t: d\n\tb\n",
             {{"d", 6}},
             {"-t"},
             "    touch(`t')\nmake: `t' not touched\n",
             ""},
        Case{"-n -t only reports",
             "t: d\n\tb\n",
             {{"t", 5}, {"d", 6}},
             {"-n", "-t", "-s"},
             "    touch(`t')\n",
             ""},
        Case{"-a rebuilds up-to-date targets", "t: d\n\tb\n", {{"t", 5}, {"d", 4}}, {"-a"}, "b\n", "b"},
        Case{"-a -t touches the sources too",
             "t: d\n\tb\n",
             {{"t", 5}, {"d", 4}},
             {"-at"},
             "    touch(`d')\n    touch(`t')\n",
             ""},
        Case{"-n shows every command and runs none",
             "t:\n\t@echo hi\n\t-other\n",
             {},
             {"-n"},
             "echo hi\nother\n",
             ""},
        Case{"love", "love:\n\tkiss\n", {}, {"love"}, "Not war!\nkiss\n", "kiss"},
        Case{"love with -s", "love:\n\tkiss\n", {}, {"-s", "love"}, "", "kiss"},
        Case{"love with .SILENT", ".SILENT: x\nlove:\n\tkiss\n", {}, {"love"}, "", "kiss"},
        Case{"love without a target",
             "t:\n",
             {},
             {"love"},
             "Not war!\n",
             "",
             1,
             "make: do not know how to make `love'\n"},
        Case{"an empty .SILENT has no effect", ".SILENT:\nt:\n\tb\n", {}, {}, "b\n", "b"}));

// A plain TEST may share the name Decision with the parameterised fixture, because GoogleTest
// registers the table rows under prefixed names such as "Times/Decision".
TEST(Decision, DoesNotAskForATimeTwice) {
  // Many targets share one source: its time is read once however often it is met.
  FakeHost host;
  // The first line becomes "all: t0 t1 ... t49", so making the default target visits all fifty
  // names, and each of them leads to common.h.
  std::string makefile = "all:";
  for (int i = 0; i < 50; ++i) makefile += " t" + std::to_string(i);
  makefile += "\n";
  for (int i = 0; i < 50; ++i)
    makefile += "t" + std::to_string(i) + ": common.h\n\tcc t" + std::to_string(i) + "\n";
  // The times rise from source to target, 5 then 6 then 7, so nothing is out of date and no "cc"
  // command runs. The run consists of time comparisons alone.
  host.times["common.h"] = 5;
  for (int i = 0; i < 50; ++i) host.times["t" + std::to_string(i)] = 6;
  host.times["all"] = 7;
  auto r = run_forj(host, makefile);
  // This message appears only if no target was rebuilt; a single "cc" line in the output would
  // show that the times above were not taken as intended.
  EXPECT_EQ(r.out, "make: `all' is up to date\n");
  // The count for common.h is the telling one: it is met through fifty targets and must still be
  // 1. The file name is added so that a failure says which time was read again.
  for (const auto& [file, reads] : host.time_reads) EXPECT_EQ(reads, 1) << file;
}

// A walk that used a call for each level would need 200,000 nested calls here and would probably
// exhaust the stack, ending the whole test program instead of failing one test. Changes to how
// dependants are visited have to keep the pending names off the call stack.
TEST(Decision, LongChainNeedsNoDeepRecursion) {
  FakeHost host;
  const int n = 200000;
  std::string makefile;
  // Links f0 to f1, f1 to f2 and so on up to f199999 to f200000. These rules have no commands, and
  // no file time is set, so every name on the way is missing.
  for (int i = 0; i < n; ++i) makefile += "f" + std::to_string(i) + ": f" + std::to_string(i + 1) + "\n";
  // The end of the chain has no dependants and holds the only command, so that command can start
  // only after the walk has gone all the way down.
  makefile += "f" + std::to_string(n) + ":\n\tmake-last\n";
  // No target is named, so f0, the first in the makefile, is made and the full length is covered.
  auto r = run_forj(host, makefile, {"-s"});
  // A status of 0 also shows that a missing target with dependants but no commands is no error
  // once those dependants are made. The error text is added to explain a failure.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(joined(host.started), "make-last");
}

// Commands: prefixes, echo, failures, limits.
struct CommandCase {
  // Rows of the command table. There are no file times here, because the test body gives every row
  // the same machine; a row varies only the makefile and the arguments.
  std::string what;
  std::string makefile;
  std::vector<std::string> args;
  std::string out;
  // Programs started directly. Commands handed to the command interpreter are recorded apart, so
  // "copy a b" leaves this empty and appears in the last field.
  std::string started;
  int status = 0;
  std::string err = "";
  // It comes last because few rows need it; a row that sets it must write out status and err
  // first, even when they are 0 and "".
  std::string interpreted = "";
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.what; }

class Commands : public testing::TestWithParam<CommandCase> {};

// Works like the decision test but with a fixed machine, so each row is about what happens to a
// command once its target is known to be out of date.
TEST_P(Commands, AreShownAndRun) {
  const CommandCase& c = GetParam();
  FakeHost host;
  // t.obj at 5 is older than t.c at 6, so the commands of "t.obj: t.c" are due in every row that
  // uses this rule.
  host.times = {{"t.obj", 5}, {"t.c", 6}, {"x", 1}};
  // The key is the first word of a command: "del x" ends with 1 and "fail" with 3. Two different
  // numbers show that the reported code is the command's own and not a constant.
  host.statuses = {{"fail", 3}, {"del", 1}};
  // These names cannot be started as programs and have to reach the interpreter. Since del is also
  // given a status above, the row "- ignores a failure" checks that a code coming back from the
  // interpreter is treated like a program's.
  host.interpreter_only = {"del", "copy"};
  auto r = run_forj(host, c.makefile, c.args);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(joined(host.started), c.started);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  // Compared for every row, so the empty default also checks that ordinary programs are not sent
  // to the interpreter.
  EXPECT_EQ(joined(host.interpreted), c.interpreted);
}

// Builds a command of exactly count words, "w" followed by count - 1 times " a". The loop starts
// at 1 because "w" is already the first word; a count below 1 would still give that one word.
std::string words(int count) {
  std::string text = "w";
  for (int i = 1; i < count; ++i) text += " a";
  return text;
}

// The tab makes the text a command and the final line end closes it. As the first rule of its
// makefile, t.obj is made without being named in the arguments.
std::string rule(const std::string& command) { return "t.obj: t.c\n\t" + command + "\n"; }

// These two stand on either side of the word limit. They are only 95 and 97 characters long, so it
// is the number of words and not the length that separates them.
const std::string w48 = words(48);
const std::string w49 = words(49);
// The message quotes the whole command. It is built from w49, which must stay defined above it,
// since objects in one source file are initialised from top to bottom.
const std::string c49 = "make: could not execute `" + w49 + "'\n";
// Two characters for "w " and 510 for the second word make 512, in only two words, so the word
// limit plays no part.
const std::string c512 = "w " + std::string(510, 'x');
// The longest command the expanded line holds, longer than a makefile line.
const std::string a500 = std::string(500, 'x'), b519 = std::string(519, 'y');
// The length is 2 + 500 + 1 + 519 = 1,022 characters, again in far fewer than 48 words.
const std::string c1022 = "w " + a500 + " " + b519;
// Each macro line stays short enough to be read, 504 and 523 characters, and the command itself is
// just "w $(A) $(B)". It reaches 1,022 characters only when the macros are expanded.
const std::string m1022 = "A = " + a500 + "\nB = " + b519 + "\n" + rule("w $(A) $(B)");

// Prefixes add up in any order, so "-@-fail" is neither echoed nor fatal, though its ignored code
// is still reported. A failure that counts ends the run with the command's own status, 3, and u is
// not made; t.obj is removed unless .PRECIOUS names it. Macros are expanded when a command runs,
// after the whole makefile is read, so a later "A = 2" gives "echo 2". A continued line is echoed
// with its break but started as "echo a b". The 49-word command is echoed before it is refused,
// and nothing is started.
INSTANTIATE_TEST_SUITE_P(
    Cases, Commands,
    testing::Values(CommandCase{"@ runs without echo", "t.obj: t.c\n\t@echo hi\n", {}, "", "echo hi"},
                    CommandCase{"- ignores a failure",
                                "t.obj: t.c\n\t-del x\n\tnext\n",
                                {},
                                "del x\nmake: error code 1 (ignored)\nnext\n",
                                "next",
                                0,
                                "",
                                "del x"},
                    CommandCase{"prefixes combine",
                                "t.obj: t.c\n\t-@-fail\n\tnext\n",
                                {},
                                "make: error code 3 (ignored)\nnext\n",
                                "fail; next"},
                    CommandCase{"-i ignores every failure",
                                "t.obj: t.c\n\tfail\n\tnext\n",
                                {"-i"},
                                "fail\nmake: error code 3 (ignored)\nnext\n",
                                "fail; next"},
                    CommandCase{".IGNORE ignores every failure",
                                ".IGNORE: x\nt.obj: t.c\n\tfail\n",
                                {},
                                "fail\nmake: error code 3 (ignored)\n",
                                "fail"},
                    CommandCase{"a failure removes the target and stops",
                                "t.obj: t.c\n\tfail\n\tnext\nu:\n\tno\n",
                                {"t.obj", "u"},
                                "fail\nmake: error code 3\nmake: `t.obj' removed.\n",
                                "fail",
                                3},
                    CommandCase{"a precious target stays",
                                ".PRECIOUS: t.obj\nt.obj: t.c\n\tfail\n",
                                {},
                                "fail\nmake: error code 3\n",
                                "fail",
                                3},
                    CommandCase{"built-ins go to the interpreter",
                                "t.obj: t.c\n\tcopy a b\n",
                                {},
                                "copy a b\n",
                                "",
                                0,
                                "",
                                "copy a b"},
                    CommandCase{"a continued command is one line",
                                "t.obj: t.c\n\techo a \\\n\tb\n",
                                {},
                                "echo a \\\n\tb\n",
                                "echo a b"},
                    CommandCase{"a line end from a macro",
                                "L = one \\\ntwo\nt.obj: t.c\n\techo $(L)\n",
                                {},
                                "echo one \\\ntwo\n",
                                "echo one two"},
                    CommandCase{"commands use the macro values when they run",
                                "A = 1\nt.obj: t.c\n\techo $(A)\nA = 2\n",
                                {},
                                "echo 2\n",
                                "echo 2"},
                    CommandCase{"48 words run", rule(w48), {}, (w48 + "\n"), w48},
                    CommandCase{"49 words cannot be executed", rule(w49), {}, (w49 + "\n"), "", 1, c49},
                    CommandCase{"512 characters run", rule(c512), {}, (c512 + "\n"), c512},
                    CommandCase{"1,022 characters run", m1022, {}, (c1022 + "\n"), c1022},
                    CommandCase{"a command empty after its prefixes",
                                "t.obj: t.c\n\t@\n\t-\n\t@- \n\tlast\n",
                                {},
                                "last\n",
                                "last"},
                    CommandCase{"a SHELL runs every command",
                                "SHELL = bash -e\nt.obj: t.c\n\techo hi\n",
                                {},
                                "echo hi\n",
                                "bash -e -c echo hi"}));

}  // namespace
