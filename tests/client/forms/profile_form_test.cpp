// The profile file and form: what load_profile makes of the lines of "korvel.pro", what the
// form shows and asks, and what reaches the disk (and what never does).
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/forms/profile_form.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "platform/console/keyboard.h"
#include "tests/client/client_screen_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

namespace keys = platform::keys;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ProfileForm : public ClientScreenTest {
 protected:
  void SetUp() override {
    ClientScreenTest::SetUp();
    scratch.enter();
  }
  void TearDown() override { ClientScreenTest::TearDown(); }
  std::filesystem::path in_scratch(const char* name) const { return scratch.path() / name; }
  static std::vector<std::string> fields() {
    return {profile.system,    profile.user_id, profile.first_name,
            profile.last_name, profile.editor,  profile.viewer};
  }
  // Row 24 as it stands each time the program waits for a key.
  void record_row_24() {
    platform::on_key_wait([this] { row_24_seen.push_back(text_at(24, 0, 80)); });
  }
  TempDir scratch;
  std::vector<std::string> row_24_seen;
};

TEST_F(ProfileForm, LoadProfileReadsTheSixLinesWithTheThirtyNineCharacterRule) {
  const std::string long38(38, 's');
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> expected;  // system, user, first, last, editor, viewer
  };
  const Case cases[] = {
      {"six lines",
       "mailhost\r\nann\r\nAnn\r\nLee\r\nvi\r\nless\r\n",
       {"mailhost", "ann", "Ann", "Lee", "vi", "less"}},
      {"four lines leave editor and viewer empty",
       "mailhost\r\nann\r\nAnn\r\nLee\r\n",
       {"mailhost", "ann", "Ann", "Lee", "", ""}},
      {"empty lines are empty fields", "h\r\n\r\n\r\nLee\r\n\r\nmore\r\n", {"h", "", "", "Lee", "", "more"}},
      {"38 characters are kept whole", long38 + "\r\nann\r\n", {long38, "ann", "", "", "", ""}},
      // 39 characters are read, the last of them dropped; the rest of the line is the next field.
      {"a line of 45 characters",
       std::string(38, 'a') + "BCDEFGH\r\nann\r\n",
       {std::string(38, 'a'), "CDEFGH", "ann", "", "", ""}},
      {"a line of 39 characters",
       std::string(39, 'x') + "\r\nann\r\n",
       {std::string(38, 'x'), "", "ann", "", "", ""}},
      {"a Ctrl-Z ends the text",
       "mailhost\r\nann\r\n\x1a"
       "Ann\r\n",
       {"mailhost", "ann", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    std::memset(&profile, 'q', sizeof profile);
    write_bytes(in_scratch("korvel.pro"), c.file);
    EXPECT_EQ(load_profile(), 0) << c.what;
    EXPECT_EQ(fields(), c.expected) << c.what;
  }
}

TEST_F(ProfileForm, FormShowsEachHelpLineAndWritesSixLinesWithoutThePassword) {
  std::strcpy(profile.password, "secret");
  record_row_24();
  platform::script_text("Ann\rLee\rann\rlocalhost\r\r\r\r");
  EXPECT_EQ(edit_profile(), 0);

  EXPECT_EQ(file_bytes(in_scratch("korvel.pro")), "localhost\r\nann\r\nAnn\r\nLee\r\n\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(in_scratch("korvel_.pro")));
  // Each field's help line stands on row 24 at its column while the field is asked.
  struct Help {
    const char* text;
    int column;
  };
  const Help helps[] = {{"This is your first name (ie: John or Jane)...", 16},
                        {"This is your last name (ie: Doe)...", 21},
                        {"This is your Host System signon (ie: doe1234)...", 15},
                        {"This is your Host System mail server (ie: mail.org)...", 13},
                        {"This is the KORVEL editor (blank uses KWI)...", 16},
                        {"This is the Mail viewer (blank uses Zepview)...", 15}};
  std::size_t key = 0;
  for (const Help& help : helps) {
    std::string expected = std::string(help.column, ' ') + help.text;
    expected.resize(80, ' ');
    while (key < row_24_seen.size() && row_24_seen[key] != expected) ++key;
    EXPECT_LT(key, row_24_seen.size()) << help.text;
  }
  EXPECT_EQ(row_24_seen.back().substr(25, 30), "IS EVERYTHING CORRECT (Y/N)?  ");
  EXPECT_EQ(row_24_seen.back()[55], 'y');
  // The form itself, as it stands when confirmed.
  EXPECT_EQ(text_at(8, 13, 51), "\xDA" + std::string(49, '\xC4') + "\xBF");
  EXPECT_EQ(text_at(10, 25, 16), "FIRST NAME:  Ann");
  EXPECT_EQ(text_at(11, 26, 15), "LAST NAME:  Lee");
  EXPECT_EQ(text_at(12, 28, 13), "USER ID:  ann");
  EXPECT_EQ(text_at(13, 29, 18), "SYSTEM:  localhost");
  EXPECT_EQ(text_at(14, 29, 9), "EDITOR:  ");
  EXPECT_EQ(text_at(15, 29, 9), "VIEWER:  ");
  EXPECT_TRUE(all_attr(9, 14, 24, attr_field));
  EXPECT_TRUE(all_attr(10, 38, 3, attr_normal));
}

TEST_F(ProfileForm, AnswerNShowsTheFormAgainWithTheNewValues) {
  write_bytes(in_scratch("korvel.pro"), "h\r\nu\r\nOld\r\n\r\n\r\n\r\n");
  ASSERT_EQ(load_profile(), 0);
  std::vector<std::string> first_name_shown;
  platform::on_key_wait([&] { first_name_shown.push_back(text_at(10, 38, 3)); });
  // New first name, the rest confirmed, "n"; then every value confirmed again and "y".
  platform::script_text("New\r\r\r\r\r\r");
  platform::script_keys({keys::backspace});
  platform::script_text("n\r\r\r\r\r\r\r\r");
  EXPECT_EQ(edit_profile(), 0);
  // The file was untouched until the final yes.
  EXPECT_EQ(first_name_shown.at(12), "New");
  EXPECT_EQ(file_bytes(in_scratch("korvel.pro")), "h\r\nu\r\nNew\r\n\r\n\r\n\r\n");
}

TEST_F(ProfileForm, EscapeAfterAConfirmedFieldKeepsItInMemoryAndTheFileAsItWas) {
  const std::string old_file = "h\r\nu\r\nOld\r\nLee\r\n\r\n\r\n";
  write_bytes(in_scratch("korvel.pro"), old_file);
  ASSERT_EQ(load_profile(), 0);
  platform::script_text("New\rX");
  platform::script_keys({keys::esc});
  EXPECT_EQ(edit_profile(), -1);
  EXPECT_STREQ(profile.first_name, "New");
  EXPECT_STREQ(profile.last_name, "Lee");  // the field left with Escape keeps its value
  EXPECT_EQ(file_bytes(in_scratch("korvel.pro")), old_file);
  // The next showing of the form offers the new first name.
  platform::script_keys({keys::esc});
  EXPECT_EQ(edit_profile(), -1);
  EXPECT_EQ(text_at(10, 38, 3), "New");
}

TEST_F(ProfileForm, EscapeInTheFirstStartFormLeavesNoProfile) {
  write_bytes(in_scratch("kv_mail.hlp"), "What KORVEL is.\r\n");
  write_bytes(in_scratch("kv_main.hlp"), "The main screen.\r\n");
  std::vector<std::string> seen;
  platform::on_key_wait([&] { seen.push_back(text_at(4, 2, 16) + "|" + text_at(6, 17, 44)); });
  platform::script_keys({keys::esc, keys::esc, keys::esc});
  EXPECT_EQ(load_profile(), -1);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].substr(0, 15), "What KORVEL is.");
  EXPECT_EQ(seen[1].substr(0, 16), "The main screen.");
  EXPECT_EQ(seen[2].substr(17), "To use the KORVEL electronic mail system you");
  EXPECT_EQ(text_at(7, 17, 45), "must enter the correct following information:");
  EXPECT_TRUE(all_attr(6, 13, 51, attr_field));
  EXPECT_FALSE(std::filesystem::exists(in_scratch("korvel.pro")));
}

// A disk that fills up while the profile is written: the good file stays, nothing is left
// beside it, the user is told, and the values live on in memory.
TEST_F(ProfileForm, FullDiskKeepsTheOldFileAndTheNewValuesInMemory) {
  const std::string old_file = "oldhost\r\nann\r\nAnn\r\nLee\r\n\r\n\r\n";
  write_bytes(in_scratch("korvel.pro"), old_file);
  ASSERT_EQ(load_profile(), 0);
  std::strcpy(message_line.text, "");
  record_row_24();
  platform::script_text("\r\r\r");
  platform::script_text("v");  // overwrites the first character of the system
  platform::script_text("\r\r\r\r");
  platform::script_keys({keys::enter});  // the key for the message

  struct rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 8;
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  const int result = edit_profile();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);

  EXPECT_EQ(result, 0);
  EXPECT_STREQ(profile.system, "vldhost");
  EXPECT_EQ(file_bytes(in_scratch("korvel.pro")), old_file);
  EXPECT_FALSE(std::filesystem::exists(in_scratch("korvel_.pro")));
  EXPECT_NE(row_24_seen.back().find("Could not write the 'korvel.pro' file, press any key to continue..."),
            std::string::npos)
      << row_24_seen.back();
}

}  // namespace
