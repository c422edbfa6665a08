#include <cstring>
#include <string>

#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "platform/console/display.h"
#include "tests/client/client_screen_fixture.h"

namespace {

using MessageLineTest = ShellScreenTest;

TEST_F(MessageLineTest, PressAnyKeyBeepsShowsTheCentredLineAndWaits) {
  set_message("Could not find the '%s' file,", "uuencode.exe");
  platform::script_keys({0x1C0D});
  EXPECT_EQ(press_any_key(), 0x1C0D);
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
  platform::script_keys({0x011B});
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

}  // namespace
