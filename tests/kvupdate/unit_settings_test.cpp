// The first-word rule of "kvupdate.cfg" and the rooms of its settings.
#include <gtest/gtest.h>

#include "kvupdate/update_settings.h"

namespace {

using kvupdate::SettingsResult;

// One settings text and what parsing it must give. The three settings are compared only for a text
// that is read, too_long only for one refused for its length.
struct Case {
  std::string text;
  SettingsResult result;
  std::string server, drive, path;
  std::string too_long = "";
};

TEST(UpdateSettings, FirstWordOfEachLine) {
  // The longest accepted words have 29 characters for the server, 3 for the drive and 39 for the
  // path: a backslash with 38 letters is read, one with 39 makes 40 and is refused.
  const Case cases[] = {
      {"fileserv  the server\nF:\n\\pkg\n", SettingsResult::read, "fileserv", "F:", "\\pkg"},
      {"\n\n  fileserv\n\n\t F: drive\n\n\\pkg\\sub rest\nfourth line\n", SettingsResult::read, "fileserv",
       "F:", "\\pkg\\sub"},
      {"fileserv\nF:\n\\pkg", SettingsResult::read, "fileserv", "F:", "\\pkg"},  // no last line end
      {"fileserv\nF:\n", SettingsResult::too_few, "", "", ""},
      {"", SettingsResult::too_few, "", "", ""},
      {std::string(29, 's') + "\nF:\n" + "\\" + std::string(38, 'p') + "\n", SettingsResult::read,
       std::string(29, 's'), "F:", "\\" + std::string(38, 'p')},
      {std::string(30, 's') + "\nF:\n\\pkg\n", SettingsResult::too_long, "", "", "", "server name"},
      {"srv\nF:\\\n\\pkg\n", SettingsResult::read, "srv", "F:\\", "\\pkg"},
      {"srv\nF:\\x\n\\pkg\n", SettingsResult::too_long, "", "", "", "drive"},
      {"srv\nF:\n\\" + std::string(39, 'p') + "\n", SettingsResult::too_long, "", "", "", "share path"},
  };
  for (const Case& c : cases) {
    // A fresh object for each text, so that a setting left from an earlier one cannot satisfy a
    // later check.
    kvupdate::UpdateSettings s;
    kvupdate::SettingsOutcome o = kvupdate::parse_settings(c.text, s);
    EXPECT_EQ(o.result, c.result) << c.text;
    if (c.result == SettingsResult::read) {
      EXPECT_EQ(s.server, c.server);
      EXPECT_EQ(s.drive, c.drive);
      EXPECT_EQ(s.path, c.path);
    }
    if (c.result == SettingsResult::too_long) { EXPECT_STREQ(o.too_long_setting, c.too_long.c_str()); }
  }
}

}  // namespace
