/*
 * Turns the settings file into three words taken in a fixed order. One position runs through the
 * text from setting to setting, and the first failure ends the parsing, so the settings read
 * before it stay filled in.
 */
#include "kvupdate/update_settings.h"

#include "platform/dos/dos_file.h"

namespace kvupdate {

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first word from the position on, passing over white space and empty lines; then the
// rest of its line is passed over. False when the text ends before a word.
bool next_setting(const std::string& text, std::size_t& at, std::string& word) {
  while (at < text.size() && is_white(text[at])) ++at;
  if (at == text.size()) return false;
  std::size_t start = at;
  while (at < text.size() && !is_white(text[at])) ++at;
  word.assign(text, start, at - start);
  while (at < text.size() && text[at] != '\n') ++at;
  // Steps over the newline so that the next search starts on the following line; a last line
  // without a newline still gives its word.
  if (at < text.size()) ++at;
  return true;
}

}  // namespace

SettingsOutcome parse_settings(const std::string& text, UpdateSettings& settings) {
  struct Setting {
    std::string* value;
    const char* what;
    std::size_t room;
  };
  // The order of these entries is the order of the lines in the file.
  const Setting order[] = {{&settings.server, "server name", server_room},
                           {&settings.drive, "drive", drive_room},
                           {&settings.path, "share path", path_room}};
  SettingsOutcome outcome;
  std::size_t at = 0;
  for (const Setting& s : order) {
    if (!next_setting(text, at, *s.value)) {
      outcome.result = SettingsResult::too_few;
      return outcome;
    }
    // The word is already stored when its length is checked, so a refused one stays in settings. A
    // word that just fills its room passes: three characters for the drive, but not four.
    if (s.value->size() > s.room) {
      outcome.result = SettingsResult::too_long;
      outcome.too_long_setting = s.what;
      outcome.room = s.room;
      return outcome;
    }
  }
  outcome.result = SettingsResult::read;
  return outcome;
}

SettingsOutcome read_settings(UpdateSettings& settings) {
  platform::DosFile file;
  if (!file.open("kvupdate.cfg", platform::FileMode::read, platform::FileKind::text)) {
    SettingsOutcome outcome;
    outcome.result = SettingsResult::missing_file;
    return outcome;
  }
  std::string text;
  for (int c; (c = file.get_char()) != platform::dos_eof;) text += static_cast<char>(c);
  file.close();
  return parse_settings(text, settings);
}

}  // namespace kvupdate
