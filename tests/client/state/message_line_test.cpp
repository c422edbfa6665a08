#include <cstring>
#include <string>

#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "platform/console/display.h"
#include "platform/console/keyboard.h"
#include "tests/client/client_screen_fixture.h"

namespace {

namespace keys = platform::keys;

using MessageLineTest = ClientScreenTest;

TEST_F(MessageLineTest, PressAnyKeyBeepsShowsTheCentredLineAndWaits) {
  set_message("Could not find the '%s' file,", "uuencode.exe");
  platform::script_keys({keys::enter});
  EXPECT_EQ(press_any_key(), keys::enter);
  EXPECT_EQ(platform::scripted_keys_left(), 0u);
  EXPECT_EQ(platform::tone_count(), 1);
  // The 69 characters centred in the first 79 columns: 5 blanks before them, 6 after.
  EXPECT_EQ(text_at(24, 0, 80),
            "     Could not find the 'uuencode.exe' file, press any key to continue...       ");
  EXPECT_TRUE(all_attr(24, 0, 80, attr_error));
  EXPECT_EQ(platform::cursor_row(), 25);
}

TEST_F(MessageLineTest, ShowStatusNeitherBeepsNorWaits) {
  set_message("Sending the message...");
  show_status();
  EXPECT_EQ(platform::tone_count(), 0);
  // 22 characters centred in the first 79 columns: they begin in column 28.
  EXPECT_EQ(text_at(24, 0, 50), "                            Sending the message...");
  EXPECT_TRUE(all_attr(24, 0, 80, attr_status));
  EXPECT_EQ(platform::cursor_row(), 25);
}

TEST_F(MessageLineTest, LongMessagesShowTheirFirst80Characters) {
  std::string long_text(150, 'x');
  for (int i = 0; i < 150; ++i) long_text[i] = static_cast<char>('a' + i % 26);
  set_message("%s", long_text.c_str());
  EXPECT_EQ(std::strlen(message_line.text), 80u);
  platform::script_keys({keys::esc});
  press_any_key();
  EXPECT_EQ(text_at(24, 0, 80), long_text.substr(0, 80));
  EXPECT_EQ(read_cell(25, 0), 0);  // nothing spilled past the row

  // A caller that filled the buffer itself is cut the same way.
  std::memset(message_line.text, 'z', MessageLine::size - 1);
  message_line.text[MessageLine::size - 1] = '\0';
  show_status();
  EXPECT_EQ(text_at(24, 0, 80), std::string(80, 'z'));
}

TEST_F(MessageLineTest, HeadlineIsCentredOnRow23) {
  show_headline("Connection refused");
  // 18 characters centred in the whole row: they begin in column 31.
  EXPECT_EQ(text_at(23, 0, 49), "                               Connection refused");
  EXPECT_TRUE(all_attr(23, 0, 80, attr_error));
  EXPECT_EQ(attr_at(24, 0), 0x00);
  show_headline(std::string(120, 'h').c_str());
  EXPECT_EQ(text_at(23, 0, 80), std::string(80, 'h'));
}

// The texts of the package's own making that press_any_key shows, each with the longest text
// its conversion can get (a host of 10 characters, a first word of the profile's 25, a Binary
// Mail name of 12, the longest refusal of a stranger's name), fit row 24 whole with the key
// prompt. A path of up to 40 characters goes on row 23 instead (report_on_two_rows).
TEST_F(MessageLineTest, TheAddedTextsFitRow24AtTheirLongest) {
  const std::string host(10, 'h'), word(25, 'w'), name(12, 'n');
  const struct {
    const char* format;
    std::string argument;
  } texts[] = {
      {"Could not start '%s',", word},
      {"Mailbox changed on <%s>, listed again,", host},
      {"Too many messages on <%s>,", host},
      {"The Binary Mail was not decoded to '%s',", name},
      {"No printer: set KVHOST_PRINTER or install lpr,%s", ""},
      {"The picked path is longer than %s characters,", "40"},
      {"Not enough memory to show the '%s' file,", "kv_main.hlp"},
      {"Could not write the '%s' file,", "korvel_.pro"},
      {"Your reply was kept in '%s',", "korvel.dlt"},
      {"%s,", "an existing file that is not a plain file"},
      {"%s,", "a name of the package's own files or programs"},
      {"It is too large for the browser,%s", ""},
      {"The disk may be full,%s", ""},
  };
  for (const auto& t : texts) {
    set_message(t.format, t.argument.c_str());
    const std::string shown = std::string(message_line.text) + " press any key to continue...";
    platform::script_keys({keys::enter});
    press_any_key();
    EXPECT_NE(text_at(24, 0, 80).find(shown), std::string::npos) << t.format;
  }
}

TEST_F(MessageLineTest, ATwoRowReportPutsTheLongLineAbove) {
  const std::string path = "C:\\" + std::string(37, 'p');
  const std::string headline = "Could not write the '" + path + "' file,";
  platform::script_keys({keys::enter});
  report_on_two_rows(headline.c_str(), "The disk may be full,");
  EXPECT_NE(text_at(23, 0, 80).find(headline), std::string::npos);
  EXPECT_TRUE(all_attr(23, 0, 80, attr_error));
  EXPECT_NE(text_at(24, 0, 80).find("The disk may be full, press any key to continue..."), std::string::npos);
  EXPECT_EQ(platform::scripted_keys_left(), 0u);
}

}  // namespace
