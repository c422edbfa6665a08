// The three settings of "kvupdate.cfg": each is the first word of its line (leading white
// space and empty lines passed over); the rest of the line is ignored.
#pragma once

#include <string>

namespace kvupdate {

// The room of each setting, in characters.
inline constexpr std::size_t server_room = 29;
inline constexpr std::size_t drive_room = 3;
inline constexpr std::size_t path_room = 39;

struct UpdateSettings {
  std::string server;  // the file server sharing the package directory
  std::string drive;   // the local drive it is mounted as, such as F:
  std::string path;    // the share path, beginning with its backslash
};

enum class SettingsResult {
  read,
  missing_file,  // the file cannot be opened
  too_few,       // the file ends before the third setting
  too_long,      // a setting does not fit its room (which one: too_long_setting)
};

struct SettingsOutcome {
  SettingsResult result = SettingsResult::missing_file;
  const char* too_long_setting = nullptr;  // "server name", "drive" or "share path"
  std::size_t room = 0;
};

// Reads the settings from the text (the file's contents after text-mode reading).
SettingsOutcome parse_settings(const std::string& text, UpdateSettings& settings);

// Reads "kvupdate.cfg" from the current directory.
SettingsOutcome read_settings(UpdateSettings& settings);

}  // namespace kvupdate
