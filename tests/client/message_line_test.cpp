/*
 * Checks the message line on row 24 and the headline on row 23 by reading display memory back
 * after the calls. set_message stores a text, and press_any_key or show_status then draws it: the
 * first also beeps, appends its prompt and takes a key from the script. show_headline gets its
 * text directly. Texts are centred, padded with blanks to 80 columns and cut there.
 */
#include <cstring>
#include <string>

#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "platform/console/display.h"
#include "shell_screen_fixture.h"

namespace {

using MessageLineTest = ShellScreenTest;

TEST_F(MessageLineTest, PressAnyKeyBeepsShowsTheCentredLineAndWaits) {
  set_message("Could not find the '%s' file,", "uuencode.exe");
  platform::script_keys({0x1C0D});
  EXPECT_EQ(press_any_key(), 0x1C0D);
  EXPECT_EQ(platform::scripted_keys_left(), 0u);
  EXPECT_EQ(platform::tone_count(), 1);
  std::string line = "Could not find the 'uuencode.exe' file, press any key to continue... ";
  // The line is 69 characters with its trailing blank, so it starts at 39 - 34 = 5 and leaves 6
  // blanks behind it.
  int start = 79 / 2 - static_cast<int>(line.size()) / 2;
  EXPECT_EQ(text_at(24, 0, 80), std::string(start, ' ') + line + std::string(80 - start - line.size(), ' '));
  EXPECT_TRUE(all_attr(24, 0, 80, attr_error));
  EXPECT_EQ(platform::cursor_row(), 25);
}

TEST_F(MessageLineTest, ShowStatusNeitherBeepsNorWaits) {
  set_message("Sending the message...");
  show_status();
  EXPECT_EQ(platform::tone_count(), 0);
  std::string line = "Sending the message...";
  int start = 39 - static_cast<int>(line.size()) / 2;
  EXPECT_EQ(text_at(24, start, static_cast<int>(line.size())), line);
  EXPECT_EQ(text_at(24, 0, start), std::string(start, ' '));
  EXPECT_TRUE(all_attr(24, 0, 80, attr_status));
  EXPECT_EQ(platform::cursor_row(), 25);
}

TEST_F(MessageLineTest, LongMessagesShowTheirFirst80Characters) {
  std::string long_text(150, 'x');
  for (int i = 0; i < 150; ++i) long_text[i] = static_cast<char>('a' + i % 26);
  set_message("%s", long_text.c_str());
  // set_message itself cuts at 80, which leaves press_any_key no room to show its prompt.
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
  std::string text = "Connection refused";
  // The headline is centred from column 40, not 39: 18 characters start at 40 - 9 = 31.
  int start = 40 - static_cast<int>(text.size()) / 2;
  EXPECT_EQ(text_at(23, start, static_cast<int>(text.size())), text);
  EXPECT_EQ(text_at(23, 0, 80).find_first_not_of(' '), static_cast<std::size_t>(start));
  EXPECT_TRUE(all_attr(23, 0, 80, attr_error));
  EXPECT_EQ(attr_at(24, 0), 0x00);
  show_headline(std::string(120, 'h').c_str());
  EXPECT_EQ(text_at(23, 0, 80), std::string(80, 'h'));
}

}  // namespace
