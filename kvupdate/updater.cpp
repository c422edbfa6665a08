#include "kvupdate/updater.h"

#include <cstdio>

#include "kvupdate/update_settings.h"

namespace kvupdate {

namespace {

constexpr std::size_t command_size = 100;

void print_rule() {
  for (int i = 0; i < 79; ++i) std::fputc('-', stdout);
}

void print_failure_end() {
  print_rule();
  std::fputs("\nKVUPDATE encountered an error, the update was not completed.\n\n", stdout);
}

int run(RunLine run_line, const char* line) {
  // The programs write to the same console: what is printed so far comes first.
  std::fflush(stdout);
  return run_line(line);
}

}  // namespace

int run_update(RunLine run_line) {
  run(run_line, "cls");
  std::fputs("\n\n                         KVUPDATE IS BEING EXECUTED...\n", stdout);
  std::fputs("\nKVUPDATE v1.2 - Maintaining the most up-to-date copies of the ", stdout);
  std::fputs("KORVEL package.\n", stdout);
  print_rule();

  UpdateSettings settings;
  SettingsOutcome outcome = read_settings(settings);
  switch (outcome.result) {
    case SettingsResult::read:
      break;
    case SettingsResult::missing_file:
      std::fputs("\n\n  The 'KVUPDATE.CFG' file could not be found, please copy the ", stdout);
      std::fputs("correct\n  file from TRALO KORVEL server directory.\n\n", stdout);
      print_failure_end();
      return 255;
    case SettingsResult::too_few:
      std::fputs("\n\n  The 'KVUPDATE.CFG' file does not contain the correct number ", stdout);
      std::fputs("of parameters,\n  please copy the correct config file from the ", stdout);
      std::fputs("TRALO KORVEL server.\n\n", stdout);
      print_failure_end();
      return 255;
    case SettingsResult::too_long:
      std::printf("\n\n  The 'KVUPDATE.CFG' file holds a %s longer than %zu characters,\n",
                  outcome.too_long_setting, outcome.room);
      std::fputs("  please copy the correct config file from the TRALO KORVEL server.\n\n", stdout);
      print_failure_end();
      return 255;
  }

  const char* drive = settings.drive.c_str();
  char command[command_size];
  // The settings keep to their rooms, so every command line fits its buffer.
  std::printf("\n\nUnmounting drive %s\n\n", drive);
  std::snprintf(command, sizeof command, "net use %s /d", drive);
  run(run_line, command);

  std::printf("\nMounting drive %s\n", drive);
  std::snprintf(command, sizeof command, "net use %s \\\\%s%s", drive, settings.server.c_str(),
                settings.path.c_str());
  run(run_line, command);

  std::fputs("\nVerifying that the KORVEL files are the most current copies...\n", stdout);
  std::snprintf(command, sizeof command, "%s\\etc\\forj -f %s\\etc\\kvupdate.mak", drive, drive);
  // The make utility's status tells whether the copy is current: a refused copy, a makefile
  // missing on the share and a share that was never mounted all end it non-zero.
  const bool updated = run(run_line, command) == 0;

  std::printf("\nUnmounting drive %s\n\n", drive);
  std::snprintf(command, sizeof command, "net use %s /d", drive);
  run(run_line, command);

  if (!updated) {
    print_failure_end();
    std::fflush(stdout);
    return update_failed_status;
  }
  print_rule();
  std::fputs("\nKVUPDATE is done, the most current version of 'KORVEL.EXE' will ", stdout);
  std::fputs("be executed\nthe next time that KORVEL is started.\n\n", stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace kvupdate
