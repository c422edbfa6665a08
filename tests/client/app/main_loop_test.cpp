/*
 * Drives single passes of the main loop with keys scripted beforehand, then reads the text and
 * attributes left in the screen cells. The highlighted bar entry outlives a call, so the fixture
 * resets it before each test, and some tests run the loop twice to see it carried over. What shows
 * only while a key is awaited is checked from an on_key_wait callback. Passes that end the program
 * run as death tests.
 */
#include <cstring>
#include <string>
#include <vector>

#include "client/app/main_loop.h"
#include "client/app/main_screen.h"
#include "client/state/attributes.h"
#include "client/state/switches.h"
#include "platform/console/keyboard.h"
#include "tests/client/client_screen_fixture.h"
#include "winlib/menu.h"

namespace {

namespace keys = platform::keys;

class MainLoopTest : public ClientScreenTest {
 protected:
  void SetUp() override {
    ClientScreenTest::SetUp();
    // Bring the bar back to its first entry.
    platform::script_keys({0x1F73});
    menu_bar(main_bar, attr_normal, attr_normal);
  }
  // Finds the entry by the attribute 0x71 at the first letter of each bar text. The result is 0
  // for Send up to 4 for Quit, -1 when none is highlighted and -2 when more than one is.
  int highlighted_entry() {
    const int columns[] = {2, 17, 32, 50, 65};
    int found = -1;
    for (int entry = 0; entry < 5; ++entry)
      if (attr_at(1, columns[entry]) == 0x71) found = found == -1 ? entry : -2;
    return found;
  }
};

TEST_F(MainLoopTest, MainScreenLayout) {
  std::strcpy(profile.system, "mailhost");
  std::strcpy(profile.user_id, "ann");
  // The noise makes a cell that the drawing leaves untouched fail the comparisons below.
  fill_screen_with_noise();
  draw_main_screen();
  EXPECT_EQ(text_at(0, 0, 80), std::string(33, ' ') + "KORVEL 1.6.4" + std::string(35, ' '));
  EXPECT_TRUE(all_attr(0, 33, 12, attr_title));
  EXPECT_TRUE(all_attr(0, 0, 33, attr_black));
  // The bar's texts end at column 78; the bar itself fills the whole row when it is shown.
  EXPECT_EQ(text_at(1, 0, 79), std::string("  Send           Receive        Options ") +
                                   "          Help           Quit          ");
  EXPECT_TRUE(all_attr(1, 0, 79, attr_normal));
  for (int row = 2; row <= 22; ++row) {
    EXPECT_EQ(text_at(row, 0, 80), std::string(80, ' ')) << row;
    EXPECT_TRUE(all_attr(row, 0, 80, attr_black)) << row;
  }
  EXPECT_EQ(text_at(23, 0, 80),
            std::string(22, ' ') + "System: mailhost  " + "  User: ann" + std::string(29, ' '));
  EXPECT_TRUE(all_attr(23, 0, 30, attr_normal));
  EXPECT_TRUE(all_attr(23, 30, 8, attr_field));
  EXPECT_TRUE(all_attr(23, 38, 10, attr_normal));
  EXPECT_TRUE(all_attr(23, 48, 3, attr_field));
  EXPECT_TRUE(all_attr(23, 51, 29, attr_normal));
  EXPECT_EQ(text_at(24, 0, 80),
            "   Help: F1    Select options: <- ->    Pull down menus: ENTER     Quit: ESC    ");
  struct Item {
    int column, length, attribute;
  };
  // The spans adjoin and their lengths add up to 80, so the attribute of every cell in the row is
  // checked.
  const Item items[] = {{0, 9, attr_normal},   {9, 2, attr_field},    {11, 20, attr_normal},
                        {31, 5, attr_field},   {36, 21, attr_normal}, {57, 6, attr_field},
                        {63, 10, attr_normal}, {73, 3, attr_field},   {76, 4, attr_normal}};
  for (const Item& item : items)
    EXPECT_TRUE(all_attr(24, item.column, item.length, item.attribute)) << item.column;
  EXPECT_EQ(platform::cursor_row(), 25);
}

TEST_F(MainLoopTest, StatusLineFollowsTheProfile) {
  std::strcpy(profile.system, "one");
  draw_main_screen();
  EXPECT_EQ(text_at(23, 30, 5), "one  ");
  std::strcpy(profile.system, "10.0.0.250");
  std::strcpy(profile.user_id, "abcdefghij");
  draw_main_screen();
  EXPECT_EQ(text_at(23, 30, 10), "10.0.0.250");
  EXPECT_EQ(text_at(23, 48, 10), "abcdefghij");
}

TEST_F(MainLoopTest, NoHotKeyBeepsOnTheBarAndNeverReachesTheDispatch) {
  // Preset to 'y', so the 'n' expected at the end must come from the pass itself.
  switches.binary_send = 'y';
  platform::script_keys({0x2D78, keys::f2, keys::enter, keys::esc});  // x, F2, Enter on Send, out of it
  main_loop_once();
  EXPECT_EQ(platform::tone_count(), 2);
  EXPECT_EQ(platform::scripted_keys_left(), 0u);
  EXPECT_EQ(switches.binary_send, 'n');
}

TEST_F(MainLoopTest, QuitQuestionAnsweredNoGoesBackToTheBar) {
  std::strcpy(profile.system, "mailhost");
  bool seen = false;
  platform::on_key_wait([&] {
    // The checks run once, at the first wait under the question, while the answer at column 50 is
    // still the preset y; by a later wait the scripted n may have been typed.
    if (text_at(10, 27, 23) != "  ARE YOU SURE (Y/N)?  " || seen) return;
    seen = true;
    // While the question is up the status line is blank.
    EXPECT_EQ(text_at(23, 0, 80), std::string(80, ' '));
    EXPECT_TRUE(all_attr(23, 0, 80, attr_black));
    EXPECT_EQ(text_at(10, 50, 1), "y");
  });
  platform::script_keys({keys::esc, 0x316E, keys::enter});
  main_loop_once();
  EXPECT_TRUE(seen);
  EXPECT_EQ(text_at(10, 27, 10), std::string(10, ' '));
  EXPECT_TRUE(all_attr(8, 26, 28, attr_black));

  // Escape at the question leaves its box until the main screen is drawn again.
  platform::script_keys({0x1071, keys::esc});
  main_loop_once();
  EXPECT_EQ(text_at(10, 27, 23), "  ARE YOU SURE (Y/N)?  ");
  // The wait at the bar must not count, since the old box is gone by then; only the wait at the
  // new question does. A box still standing at the bar would make this 2.
  int questions = 0;
  platform::on_key_wait([&] {
    if (text_at(10, 27, 23) == "  ARE YOU SURE (Y/N)?  ") ++questions;
  });
  platform::script_keys({keys::enter, keys::esc});
  main_loop_once();  // Enter on the highlighted Quit entry asks again
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(highlighted_entry(), 4);
}

TEST_F(MainLoopTest, QuitQuestionAnsweredYesEndsWithStatusZero) {
  // The statement runs in a child process, so its exit does not end the test program and the
  // second case starts from the same state. Enter alone accepts the preset y.
  EXPECT_EXIT(
      {
        platform::script_keys({0x1071, keys::enter});
        main_loop_once();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        platform::script_keys({keys::esc, 0x1559, keys::enter});  // 'Y' in upper case
        main_loop_once();
      },
      ::testing::ExitedWithCode(0), "");
}

// Escape in a pull-down, or at Receive's password question, comes back to the bar with that
// entry highlighted.
TEST_F(MainLoopTest, EscapeInAnEntryReturnsToTheBarOnIt) {
  // With no password set, Receive stops at its question, where the scripted Escape can leave it.
  std::memset(profile.password, 0, sizeof profile.password);
  const std::pair<std::vector<uint16_t>, int> cases[] = {
      {{0x1F73, keys::esc}, 0}, {{0x1372, keys::esc}, 1}, {{0x186F, keys::esc}, 2}, {{0x2368, keys::esc}, 3}};
  for (const auto& [hot_key, entry] : cases) {
    platform::script_keys(hot_key);
    main_loop_once();
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    // The first Escape goes from the bar to the quit question, the second leaves that. Neither
    // moves the highlight, so it can still be read afterwards.
    platform::script_keys({keys::esc, keys::esc});
    main_loop_once();  // the next showing of the bar still has that entry highlighted
    EXPECT_EQ(highlighted_entry(), entry);
  }
}

}  // namespace
