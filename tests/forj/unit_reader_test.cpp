// The makefile reader, the macro table and expansion, on makefiles held in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fake_host.h"
#include "forj/diagnostics.h"
#include "forj/expand.h"
#include "forj/makefile_reader.h"
#include "forj/startup.h"

namespace {

using forj_test::FakeHost;
using forj_test::run_forj;

// Checks how makefile text becomes names, rule lines, commands and macros, and which texts are
// refused. The Reader tests call read_makefile directly and flatten the resulting lists into
// strings, so read has to come before the queries. The error, limit and listing tests instead run
// the whole program on a FakeHost through run_forj and compare its status and messages.
struct Reader {
  FakeHost host;
  // Members are initialised in the order declared, so host has to stand above make, which is built
  // on it.
  forj::Make make{host};

  // Reads the makefile as the program does after its start-up definitions.
  void read(const std::string& text) {
    forj::define_builtins(make);
    // Keeps the table as a full run has it; the listing test below shows this entry as "$ = $",
    // just newer than the built-in macros.
    make.macros.define_macro("$", "$");
    forj::StringInput input(text);
    forj::read_makefile(make, input);
  }
  // Joins the dependants of all the target's rule lines in order, so "dd:: p" and "dd:: q"
  // together give "p q". A name that was not created gives "<no name>", which keeps it apart from
  // a name without dependants.
  std::string dependants(const std::string& target) {
    std::string words;
    forj::Name* name = make.names.lookup(target);
    if (!name) return "<no name>";
    for (auto* line = name->rule_lines; line; line = line->next)
      for (auto* d = line->dependants; d; d = d->next) words += (words.empty() ? "" : " ") + d->name->text;
    return words;
  }
  // The brackets show where each command ends and make trailing blanks visible, as in "[echo  two
  // ]".
  std::string commands(const std::string& target) {
    std::string all;
    forj::Name* name = make.names.lookup(target);
    if (!name) return "<no name>";
    for (auto* line = name->rule_lines; line; line = line->next)
      for (auto* c = line->commands; c; c = c->next) all += "[" + c->text + "]";
    return all;
  }
  // A macro defined as empty gives "", one not in the table "<undefined>".
  std::string value(const std::string& macro) {
    forj::Macro* m = make.macros.find_macro(macro);
    return m ? m->value : "<undefined>";
  }
};

TEST(Reader, LogicalLinesMacrosAndRuleLines) {
  Reader r;
  r.read(
      "A = x\n"
      "B = $(A)y\n"
      "t: $(B) \\\n"
      "   second\n"
      "A = changed\n"
      "X = a # note\n"
      "Y = a \\# note\n"
      "H = p\\##q\n"  // the '#' after a kept one starts a comment
      "  Z  W = spaced  \n"
      "E=\n"
      "foo.obj: foo.c\n"
      "\n"
      "# a comment line\n"
      "\tcc -c foo.c\n"
      "\techo  two  \n"
      "c\\:x.exe: a\\=b\n"
      "t2: A=B\n"
      "dd:: p\n"
      "\tone\n"
      "dd:: q\n"
      "\ttwo\n"
      "last: $$x ${A} $(UNDEF)end $");        // no line end on the last line
  EXPECT_EQ(r.dependants("t"), "xy second");  // expanded as read
  EXPECT_EQ(r.value("A"), "changed");
  EXPECT_EQ(r.value("X"), "a ");  // comment gone, trailing blank kept
  EXPECT_EQ(r.value("Y"), "a # note");
  EXPECT_EQ(r.value("H"), "p#");
  EXPECT_EQ(r.value("Z"), "spaced  ");  // first word is the name
  EXPECT_EQ(r.value("E"), "");
  // The blank line and the comment line between the rule and its commands do not end the rule.
  EXPECT_EQ(r.commands("foo.obj"), "[cc -c foo.c][echo  two  ]");
  EXPECT_EQ(r.dependants("c:x.exe"), "a=b");
  EXPECT_EQ(r.value("t2:"), "B");  // an '=' makes a macro even after a ':'
  EXPECT_EQ(r.dependants("dd"), "p q");
  EXPECT_EQ(r.commands("dd"), "[one][two]");
  // One line covers four forms: "$$" gives "$", braces work like parentheses, an undefined macro
  // gives nothing, and a "$" at the very end stays.
  EXPECT_EQ(r.dependants("last"), "$x changed end $");
  EXPECT_EQ(r.value("UNDEF"), "");  // defined empty by the reference
  ASSERT_NE(r.make.main_name, nullptr);
  EXPECT_EQ(r.make.main_name->text, "t");
}

// In a macro value a continuation loses its backslash but keeps the line end, whereas the rule
// line for t above was joined with blanks. The command is stored unexpanded.
TEST(Reader, MacroValuesKeepInnerLineEnds) {
  Reader r;
  r.read("L = one \\\ntwo\nt:\n\t$(L)\n");
  EXPECT_EQ(r.value("L"), "one \ntwo");
  EXPECT_EQ(r.commands("t"), "[$(L)]");
}

TEST(Reader, ContinuationAtTheEndOfTheFileKeepsItsLine) {
  Reader r;
  r.read("t: a \\\n");
  EXPECT_EQ(r.dependants("t"), "a");
  // The line that the continuation asks for does not exist, so it is not counted.
  EXPECT_EQ(r.make.line_number, 1);
}

// Both .c.obj and .SUFFIXES come before all but are passed over. The makefile's commands for
// .c.obj replace the built-in one, while a .SUFFIXES line with dependants adds to the built-in
// list.
TEST(Reader, FirstTargetNotBeginningWithDotIsMain) {
  Reader r;
  r.read(".c.obj:\n\tcc $<\n.SUFFIXES: .x\nall b: c\n");
  ASSERT_NE(r.make.main_name, nullptr);
  EXPECT_EQ(r.make.main_name->text, "all");
  EXPECT_EQ(r.commands(".c.obj"), "[cc $<]");
  EXPECT_EQ(r.dependants(".SUFFIXES"), ".com .exe .obj .asm .c .x");
}

// An empty .SUFFIXES or .SILENT line drops what was collected so far, so only .y remains. A suffix
// rule without commands likewise loses its built-in rule line. The names themselves stay in the
// table, which is why lookup can be dereferenced here.
TEST(Reader, ClearingSpecialNames) {
  Reader r;
  r.read(".SUFFIXES:\n.SUFFIXES: .y\n.SILENT: x\n.SILENT:\n.c.obj:\nt:\n");
  EXPECT_EQ(r.dependants(".SUFFIXES"), ".y");
  EXPECT_EQ(r.make.names.lookup(".SILENT")->rule_lines, nullptr);
  EXPECT_EQ(r.make.names.lookup(".c.obj")->rule_lines, nullptr);
}

// Each makefile ends the run with this diagnostic on standard error.
struct ReadError {
  const char* makefile;
  const char* diagnostic;
};

class ReaderErrors : public testing::TestWithParam<ReadError> {};

TEST_P(ReaderErrors, EndTheRunWithTheirLineNumbers) {
  FakeHost host;
  auto r = run_forj(host, GetParam().makefile);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, GetParam().diagnostic);
  // The fault ends the run before any command is started.
  EXPECT_TRUE(host.started.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderErrors,
    testing::Values(ReadError{"\techo hi\nt:\n", "make: rules not allowed here near line 1\n"},
                    ReadError{"# c\n\nA = 1\n\n\techo\n", "make: rules not allowed here near line 5\n"},
                    ReadError{"t: a\n  = value\n", "make: no macro name near line 2\n"},
                    ReadError{"t: a\njust words\n", "make: no targets provided near line 2\n"},
                    ReadError{"A = $(B)\nB = $(A)\nt: $(A)\n", "make: infinitely recursive macro A\n"},
                    ReadError{"x: y\n\ta\nx: z\n\n\tb\nother:\n",
                              "make: commands defined twice for target x near line 6\n"},
                    ReadError{"x: y\nx:: z\n", "make: inconsistent rules for target x near line 2\n"},
                    ReadError{"x:: y\n\ta\nx: z\n\tb\n",
                              "make: inconsistent rules for target x near line 4\n"},
                    ReadError{"ONLY = macros\n", "make: no targets defined\n"}));

TEST(ReaderLimits, LineTooLongAndExpandedLineTooLong) {
  FakeHost host;
  std::string fits(1022, 'a');  // with its line end: 1,023 characters
  // "t: " plus 1,019 letters is 1,022 characters, 1,023 with the line end. Only the message's
  // absence is checked, because the dependant has no file or rule and the run may fail for that
  // reason.
  auto ok = run_forj(host, "t: " + fits.substr(3) + "\n", {"-n"});
  EXPECT_EQ(ok.err.find("line too long"), std::string::npos) << ok.err;

  // One letter more than above, so 1,024 characters with the line end.
  std::string over(1023, 'a');
  auto r = run_forj(host, "t:\n" + over + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "make: line too long near line 2\n");

  // A last line without a line end may fill the buffer.
  auto last = run_forj(host, "A = " + std::string(1019, 'v'));
  EXPECT_EQ(last.err, "make: no targets defined\n");

  // 1,022 expanded characters (the line end included) fit, 1,023 do not.
  std::string v509(509, 'v');
  // "t: " is 3 characters, the two values 1,018 and the line end 1, so 1,022 in all; the x in the
  // next run makes it 1,023.
  auto fit = run_forj(host, "A = " + v509 + "\nt: $(A)$(A)\n", {"-n"});
  EXPECT_EQ(fit.err.find("expanded"), std::string::npos) << fit.err;
  auto too = run_forj(host, "A = " + v509 + "\nt: $(A)$(A)x\n");
  EXPECT_EQ(too.status, 1);
  EXPECT_EQ(too.err, "make: expanded line too line near line 2\n");

  // A command-line macro far longer than a line cannot overrun the buffer.
  auto huge = run_forj(host, "t: $(H)\n", {"H=" + std::string(5000, 'h')});
  EXPECT_EQ(huge.err, "make: expanded line too line near line 1\n");
}

// A macro that is defined again keeps its place: CC and CFLAGS show new values among the built-in
// ones. Q, from the command line, is newer than "$" but older than the makefile's A, and NONE is
// newest because the reference in the rule line created it. The name b precedes t although t is
// written first.
TEST(Listing, ShowsMacrosNewestFirstAndNamesInCreationOrder) {
  FakeHost host;
  // Equal times count as up to date, so the run ends without starting a command.
  host.times["t"] = 5;
  host.times["b"] = 5;
  auto r = run_forj(host, "CFLAGS = -g\nA = 1\nt: b $(NONE)\n\techo $@ \\\n  more\nd:: b\n\tx\n",
                    {"-p", "CC=gcc", "Q=z"});
  const char* expected =
      "NONE = \n"
      "A = 1\n"
      "Q = z\n"
      "$ = $\n"
      "ASFLAGS = \n"
      "AS = masm\n"
      "CFLAGS = -g\n"
      "CC = gcc\n"
      "LFLAGS = \n"
      "LN = link\n"
      "EXE2BIN = exe2bin\n"
      "\n"
      ".exe.com:\n:\n-\t$(EXE2BIN) $*.exe $@\n\n\n"
      ".obj.exe:\n:\n-\t$(LN) $*.obj,$@ $(LFLAGS) ;\n\n\n"
      ".c.obj:\n:\n-\t$(CC) $(CFLAGS) -c $<\n\n\n"
      ".asm.obj:\n:\n-\t$(AS) $<,$@ $(ASFLAGS);\n\n\n"
      ".com:\n\n.exe:\n\n.obj:\n\n.asm:\n\n.c:\n\n"
      ".SUFFIXES:\n: .com .exe .obj .asm .c\n\n\n"
      "b:\n\n"
      "t:\n(MAIN NAME)\n: b\n-\techo $@ \n  more\n\n\n"
      "d::\n: b\n-\tx\n\n\n";
  // The listing goes to standard error, apart from the up-to-date message on standard output.
  EXPECT_EQ(r.err, expected);
  EXPECT_EQ(r.out, "make: `t' is up to date\n");
}

}  // namespace
