/*
 * Carries one run of make from the command line to the exit status. forj_main builds the Make
 * object and run takes it through the stages: options, opening the makefile, built-ins,
 * command-line macros, reading, checks, then making the targets. The stages share that one object,
 * so their order matters: the tables must be filled before the listing, the checks and make_name
 * look at them. Code that gives up throws Stop, which forj_main turns into the exit status.
 */
#include "forj/startup.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "forj/diagnostics.h"
#include "forj/makefile_reader.h"
#include "forj/rebuild.h"
#include "forj/rule_store.h"
#include "forj/text_input.h"

namespace forj {

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: %s [-f makefile] [-ainpqrst] [<macro>=<val>...] [target(s)...]\n",
               program_name);
  throw Stop{1};
}

void suffix_rule(Make& make, const char* name, const char* command) {
  CommandList commands;
  make.names.add_command(command, commands);
  add_rule_line(make, make.names.find_name(name), nullptr, commands.head, false);
}

struct Arguments {
  const char* makefile = nullptr;  // none: "makefile"
  std::vector<std::pair<std::string, std::string>> macros;
  std::vector<std::string> targets;
};

// Takes options, then macros, then targets, and never goes back. With "-nf mk CC=tcc prog X=1", n
// clears opt_execute, f takes mk, CC becomes a macro, and both prog and X=1 are targets, because
// prog ended the macros.
Arguments parse_arguments(Make& make, int argc, char** argv) {
  Options& o = make.options;
  Arguments args;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    bool name_taken = false;  // an 'f' takes the rest of the argument as its name
    for (const char* letter = argv[i] + 1; *letter && !name_taken; ++letter) {
      switch (*letter) {
        case 'a':
          o.opt_all = true;
          break;
        case 'i':
          o.opt_ignore = true;
          break;
        case 'n':
          o.opt_execute = false;
          break;
        case 'p':
          o.opt_print = true;
          break;
        case 'q':
          o.opt_question = true;
          break;
        case 'r':
          o.opt_suffix_rules = false;
          break;
        case 's':
          o.opt_silent = true;
          break;
        case 't':
          o.opt_touch = true;
          break;
        case 'f':
          if (letter[1] != '\0') {
            args.makefile = letter + 1;
          } else {
            if (i + 1 >= argc) usage();
            // Advancing i here keeps the outer loop from reading the name as the next argument. A
            // later f replaces an earlier one.
            args.makefile = argv[++i];
          }
          name_taken = true;
          break;
        default:
          usage();
      }
    }
  }
  for (; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    if (!equals) break;
    // The first equals sign divides the argument, so A=b=c gives A the value b=c.
    std::string name(argv[i], static_cast<std::size_t>(equals - argv[i]));
    args.macros.emplace_back(std::move(name), std::string(equals + 1));
  }
  for (; i < argc; ++i) args.targets.emplace_back(argv[i]);
  return args;
}

// The makefile, ready to be read.
std::unique_ptr<TextInput> open_makefile(Make& make, const char* named) {
  const char* name = named ? named : "makefile";
  OpenedFile opened = make.host->open_text(name);
  if (opened.kind == OpenedFile::opened) return std::move(opened.input);
  // The error code is shown only when the default makefile exists but could not be opened.
  if (named || opened.kind == OpenedFile::missing) fatal("cannot open `%s'", name);
  fatal("cannot open `%s'; error %02x", name, static_cast<unsigned>(opened.error) & 0xFFu);
}

int run(Make& make, int argc, char** argv) {
  Arguments args = parse_arguments(make, argc, argv);
  std::unique_ptr<TextInput> makefile = open_makefile(make, args.makefile);

  // Built-ins go in first, then the command line's macros, and both are in place before the
  // makefile is read.
  define_builtins(make);
  make.macros.define_macro("$", "$");
  for (const auto& [name, value] : args.macros) make.macros.define_macro(name, value);

  read_makefile(make, *makefile);
  // Releases the input before any target is made, not at the end of run.
  makefile.reset();
  make.line_number = 0;

  Options& o = make.options;
  if (o.opt_print) print_database(make, stderr);
  // A name that has no rule line, such as one seen only as a dependant, does not set the option.
  if (Name* silent = make.names.lookup(".SILENT"); silent && has_rule_lines(silent)) o.opt_silent = true;
  if (Name* ignore = make.names.lookup(".IGNORE"); ignore && has_rule_lines(ignore)) o.opt_ignore = true;
  mark_precious(make);
  // Applies even when the command line names its own targets.
  if (!make.main_name) fatal("no targets defined");
  check_cycles(make);

  int status = 0;
  if (args.targets.empty()) {
    status = make_name(make, make.main_name, 0);
  } else {
    for (const std::string& target : args.targets) {
      if (!o.opt_print && !o.opt_silent && target == "love") { std::printf("Not war!\n"); }
      // Statuses are combined, so a nonzero result neither stops the later targets nor is lost: 1
      // then 0 leaves 1.
      status |= make_name(make, make.names.find_name(target), 0);
    }
  }
  // Without -q, a run that gets this far reports 0; other exit statuses come from a thrown Stop.
  return o.opt_question ? status : 0;
}

}  // namespace

// Runs whether or not -r was given, so the listing of -p can show these rules either way.
void define_builtins(Make& make) {
  MacroTable& m = make.macros;
  m.define_macro("EXE2BIN", "exe2bin");
  suffix_rule(make, ".exe.com", "$(EXE2BIN) $*.exe $@");
  m.define_macro("LN", "link");
  m.define_macro("LFLAGS", "");
  suffix_rule(make, ".obj.exe", "$(LN) $*.obj,$@ $(LFLAGS) ;");
  m.define_macro("CC", "cc");
  m.define_macro("CFLAGS", "-Ot");
  suffix_rule(make, ".c.obj", "$(CC) $(CFLAGS) -c $<");
  m.define_macro("AS", "masm");
  m.define_macro("ASFLAGS", "");
  suffix_rule(make, ".asm.obj", "$(AS) $<,$@ $(ASFLAGS);");
  DependantList suffixes;
  for (const char* suffix : {".com", ".exe", ".obj", ".asm", ".c"})
    make.names.add_dependant(make.names.find_name(suffix), suffixes);
  add_rule_line(make, make.names.find_name(".SUFFIXES"), suffixes.head, nullptr, false);
}

// A name t with one rule line on a and b prints "t:", then ": a b", then its commands, each after
// a dash and a tab.
void print_database(const Make& make, std::FILE* out) {
  for (const Macro* m = make.macros.first(); m; m = m->next)
    std::fprintf(out, "%s = %s\n", m->name.c_str(), m->value.c_str());
  std::fputc('\n', out);
  for (const Name* name = make.names.first(); name; name = name->next) {
    std::fprintf(out, name->has(name_flag::double_colon) ? "%s::\n" : "%s:\n", name->text.c_str());
    if (name == make.main_name) std::fputs("(MAIN NAME)\n", out);
    for (const RuleLine* line = name->rule_lines; line; line = line->next) {
      std::fputc(':', out);
      for (const Dependant* d = line->dependants; d; d = d->next)
        std::fprintf(out, " %s", d->name->text.c_str());
      std::fputc('\n', out);
      for (const Command* c = line->commands; c; c = c->next) std::fprintf(out, "-\t%s\n", c->text.c_str());
      std::fputc('\n', out);
    }
    std::fputc('\n', out);
  }
  std::fflush(out);
}

int forj_main(int argc, char** argv, Host& host) {
  Make make(host);
  try {
    int status = run(make, argc, argv);
    std::fflush(stdout);
    return status;
  } catch (const Stop& stop) {
    // Output already printed is pushed out on this path too, before the status goes back.
    std::fflush(stdout);
    return stop.status;
  } catch (const std::bad_alloc&) {
    // The records have their own messages; this is any other working memory.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: no memory\n", program_name);
    return 1;
  }
}

}  // namespace forj
