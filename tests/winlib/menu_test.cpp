/*
 * Drives the menu bar and its pull-down menus with scripted keys, then checks return values,
 * screen cells, beeps, cursor and saved regions. The bar is drawn on row 1 and keeps its current
 * entry from one call to the next. A pull-down opens under that entry, and Left or Right inside it
 * moves the entry before returning. Tests therefore run the bar first to choose an entry, open the
 * pull-down, and run the bar again with Enter to learn which entry is current.
 */
#include <cstring>

#include "platform/console/keyboard.h"
#include "tests/support/screen_fixture.h"
#include "winlib/menu.h"

namespace {

namespace keys = platform::keys;

// An underscore marks the start of an entry and is not shown. The last one closes the bar: it
// starts no entry but gives the right edge for the menu under Quit.
const char client_bar[] = "  _Send           _Receive        _Options           _Help           _Quit     _";
// Screen columns, so the underscores are not counted: 'R' of Receive is at index 19 of client_bar
// but in column 17, after two underscores.
const int entry_columns[] = {2, 17, 32, 50, 65};
const char* const entry_names[] = {"Send", "Receive", "Options", "Help", "Quit"};

const MenuSlot send_items[5] = {" Edit Mail", " Send Mail", " Mail Many", " Binary Send", " Attach File"};

class MenuTest : public ScreenTest {
 protected:
  // The current entry outlives a test, so each one starts by going back to Send; otherwise results
  // would depend on the order in which the tests run.
  void SetUp() override {
    ScreenTest::SetUp();
    select_entry(0);
  }
  // Makes `entry` the bar's current entry (the bar keeps it between calls).
  void select_entry(int entry) {
    // The hot key follows the underscore: column + one underscore per earlier entry + 1.
    platform::script_keys({static_cast<uint16_t>(client_bar[entry_columns[entry] + entry + 1])});
    // A hot key makes its entry current and ends the call, so one key is enough. The call also
    // draws row 1, which is why tests that compare whole pages take their copy afterwards.
    menu_bar(client_bar, 0x1F, 0x1F);
  }
  // The index of the entry shown in the highlight attribute, or -1 (or -2 for several).
  int highlighted_entry() {
    int found = -1;
    for (int entry = 0; entry < 5; ++entry) {
      // Only the first column of each entry is looked at. The first match stores its index and a
      // further one turns it into -2, which no later match can change back.
      if (attr_at(1, entry_columns[entry]) == 0x71) found = found == -1 ? entry : -2;
    }
    return found;
  }
  int run_bar(std::initializer_list<uint16_t> keys_pressed, int hot_attribute = 0x1F) {
    platform::script_keys(keys_pressed);
    int result = menu_bar(client_bar, 0x1F, hot_attribute);
    // ScreenTest accepts unread keys unless told otherwise, so this is where a bar that returned
    // too early is noticed.
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    return result;
  }
};

TEST_F(MenuTest, BarShowsEntriesWithoutUnderscoresAtTheirColumns) {
  run_bar({keys::enter});
  std::string shown = "  Send           Receive        Options           Help           Quit";
  // The closing mark is removed like the other underscores, leaving blanks up to column 79.
  EXPECT_EQ(text_at(1, 0, 80), shown + std::string(80 - shown.size(), ' '));
  for (int entry = 0; entry < 5; ++entry) {
    EXPECT_EQ(text_at(1, entry_columns[entry], static_cast<int>(std::strlen(entry_names[entry]))),
              entry_names[entry]);
  }
  EXPECT_EQ(highlighted_entry(), 0);
  // The highlight covers exactly the four letters of "Send", columns 2 to 5; the blank in column 6
  // already has the bar's attribute.
  for (int column = 2; column < 6; ++column) EXPECT_EQ(attr_at(1, column), 0x71);
  EXPECT_EQ(attr_at(1, 6), 0x1F);
  EXPECT_EQ(attr_at(1, 79), 0x1F);
}

TEST_F(MenuTest, HotKeysGetTheirOwnAttributeExceptOnTheHighlight) {
  run_bar({keys::enter}, 0x1E);
  EXPECT_EQ(attr_at(1, 2), 0x71);   // current entry: wholly highlighted
  EXPECT_EQ(attr_at(1, 17), 0x1E);  // 'R'
  EXPECT_EQ(attr_at(1, 18), 0x1F);
  EXPECT_EQ(attr_at(1, 65), 0x1E);  // 'Q'
}

TEST_F(MenuTest, KeysOnTheBar) {
  struct Case {
    const char* what;
    int start_entry;
    // The low byte of a key word is its character: 0x1352 ends in 0x52, 'R', and 0x1F73 in 0x73,
    // 's'. The list does not own its keys; they live as long as cases because the braces
    // initialise the member directly, so assigning another braced list later would leave it
    // dangling.
    std::initializer_list<uint16_t> pressed;
    int result;
    int highlighted;
    int beeps;
  };
  // In the last case the key's character is zero, the same value that follows the closing mark in
  // client_bar. If the mark counted as an entry, this key would choose it instead of beeping.
  const Case cases[] = {
      {.what = "Enter returns the current hot key",
       .start_entry = 2,
       .pressed = {keys::enter},
       .result = 'O',
       .highlighted = 2,
       .beeps = 0},
      {.what = "Right wraps from the last to the first",
       .start_entry = 4,
       .pressed = {keys::right, keys::enter},
       .result = 'S',
       .highlighted = 0,
       .beeps = 0},
      {.what = "Left wraps from the first to the last",
       .start_entry = 0,
       .pressed = {keys::left, keys::enter},
       .result = 'Q',
       .highlighted = 4,
       .beeps = 0},
      {.what = "Tab steps right",
       .start_entry = 1,
       .pressed = {keys::tab, keys::tab, keys::enter},
       .result = 'H',
       .highlighted = 3,
       .beeps = 0},
      {.what = "Shift-Tab steps left",
       .start_entry = 0,
       .pressed = {keys::shift_tab, keys::shift_tab, keys::enter},
       .result = 'H',
       .highlighted = 3,
       .beeps = 0},
      {.what = "hot key in upper case",
       .start_entry = 0,
       .pressed = {0x1352},
       .result = 'R',
       .highlighted = 1,
       .beeps = 0},
      {.what = "hot key in lower case",
       .start_entry = 0,
       .pressed = {0x1F73},
       .result = 'S',
       .highlighted = 0,
       .beeps = 0},
      {.what = "hot key in lower case moves the highlight",
       .start_entry = 0,
       .pressed = {0x1071},
       .result = 'Q',
       .highlighted = 4,
       .beeps = 0},
      {.what = "Esc", .start_entry = 3, .pressed = {keys::esc}, .result = -1, .highlighted = 3, .beeps = 0},
      {.what = "F1",
       .start_entry = 3,
       .pressed = {keys::f1},
       .result = menu_help,
       .highlighted = 3,
       .beeps = 0},
      {.what = "F2 matches nothing and beeps",
       .start_entry = 1,
       .pressed = {keys::f2, keys::enter},
       .result = 'R',
       .highlighted = 1,
       .beeps = 1},
      {.what = "a letter of no entry beeps",
       .start_entry = 1,
       .pressed = {0x2D78, 0x2D78, keys::enter},
       .result = 'R',
       .highlighted = 1,
       .beeps = 2},
      {.what = "the closing mark is no entry",
       .start_entry = 0,
       .pressed = {0x0300, keys::enter},
       .result = 'S',
       .highlighted = 0,
       .beeps = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    select_entry(c.start_entry);
    // Comes after select_entry so that only beeps from the case's own keys are counted.
    platform::reset_tone_count();
    EXPECT_EQ(run_bar(c.pressed), c.result);
    EXPECT_EQ(highlighted_entry(), c.highlighted);
    EXPECT_EQ(platform::tone_count(), c.beeps);
  }
}

TEST_F(MenuTest, CurrentEntryIsKeptBetweenCalls) {
  EXPECT_EQ(run_bar({keys::right, keys::right, keys::esc}), -1);
  // Esc gave -1 but did not undo the two steps to the right, so Enter now returns the hot key of
  // entry 2.
  EXPECT_EQ(run_bar({keys::enter}), 'O');
  EXPECT_EQ(highlighted_entry(), 2);
}

TEST_F(MenuTest, BarWithMoreEntriesThanRoomKeepsTheFirstNine) {
  const char crowded[] = "_a _b _c _d _e _f _g _h _i _j _k _";
  // The first call returns on 'i' and leaves 'j' in the queue, ahead of the Esc added below. Had
  // the tenth entry been kept, the second call would return 'j' instead of -1.
  platform::script_keys({0x2C00 | 'i', 0x2C00 | 'j'});
  EXPECT_EQ(menu_bar(crowded, 0x1F, 0x1F), 'i');
  platform::script_keys({keys::esc});
  EXPECT_EQ(menu_bar(crowded, 0x1F, 0x1F), -1);  // 'j' beeped; the bar was left with Esc
  EXPECT_EQ(text_at(1, 0, 27), "a b c d e f g h i          ");
}

class PullDownTest : public MenuTest {
 protected:
  int run_menu(std::initializer_list<uint16_t> pressed, char* result) {
    platform::script_keys(pressed);
    // Writes the chosen text to result, so the caller's array has to hold the longest item and its
    // terminator: 13 bytes for " Binary Send", 16 in these tests.
    int outcome = pull_down_menu(send_items, result, 3, 5, 0x1F);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    return outcome;
  }
};

TEST_F(PullDownTest, OpensUnderTheCurrentEntryAndComesDownWithoutATrace) {
  fill_pattern();
  // Runs after the pattern is filled in and before the page is copied, so that the copy includes
  // the bar the menu opens under.
  run_bar({keys::enter});
  std::string before = page();
  int waits = 0;
  // The open menu can only be seen while it waits for a key, because it is gone again when the
  // call returns. The checks run at the first wait only, before a key has changed anything.
  platform::on_key_wait([&] {
    if (waits++ > 0) return;
    // Border on rows 2 and 8, columns 2 and 17; items in columns 3 to 16 of rows 3 to 7.
    EXPECT_EQ(char_at(2, 2), 0xDA);
    // The right border stands in the column of the next entry: Send starts at 2 and Receive at 17,
    // which leaves 14 columns for the items.
    EXPECT_EQ(char_at(2, 17), 0xBF);
    EXPECT_EQ(char_at(8, 2), 0xC0);
    EXPECT_EQ(char_at(8, 17), 0xD9);
    EXPECT_EQ(attr_at(8, 17), 0x1F);
    // The item is ten characters long and the other four cells hold zero bytes, not blanks.
    EXPECT_EQ(text_at(3, 3, 14), std::string(" Edit Mail") + std::string(4, '\0'));
    EXPECT_EQ(text_at(6, 3, 12), " Binary Send");
    EXPECT_EQ(attr_at(3, 3), 0x71);
    EXPECT_EQ(attr_at(3, 16), 0x71);
    EXPECT_EQ(attr_at(4, 3), 0x1F);
    EXPECT_EQ(char_at(3, 18), 'A' + (3 + 18) % 26);  // right of the border: untouched
    EXPECT_EQ(saved_region_count(), 1);
    EXPECT_EQ(platform::cursor_row(), 25);
  });
  char result[16] = "   ";
  EXPECT_EQ(run_menu({keys::esc}, result), 0);
  EXPECT_EQ(waits, 1);
  // Esc replaces the three blanks with one, which tells a cancelled menu from one that never wrote
  // to result.
  EXPECT_STREQ(result, " ");
  EXPECT_EQ(page(), before);
  EXPECT_EQ(saved_region_count(), 0);
  EXPECT_EQ(platform::cursor_row(), 10);
  EXPECT_EQ(platform::cursor_column(), 0);
}

TEST_F(PullDownTest, KeysInThePullDown) {
  struct Case {
    const char* what;
    std::initializer_list<uint16_t> pressed;
    int outcome;
    // Three blanks mean that result was not written, as with Left, Right and F1; Esc leaves a
    // single blank although its outcome is 0, the same as for a chosen item.
    const char* result;
    int bar_entry_after;  // the menu was opened under Receive (entry 1)
  };
  const Case cases[] = {
      {.what = "Enter takes the first item",
       .pressed = {keys::enter},
       .outcome = 0,
       .result = " Edit Mail",
       .bar_entry_after = 1},
      {.what = "Down then Enter",
       .pressed = {keys::down, keys::down, keys::enter},
       .outcome = 0,
       .result = " Mail Many",
       .bar_entry_after = 1},
      {.what = "Up on the first item wraps to the last",
       .pressed = {keys::up, keys::enter},
       .outcome = 0,
       .result = " Attach File",
       .bar_entry_after = 1},
      {.what = "Down on the last item wraps to the first",
       .pressed = {keys::up, keys::down, keys::enter},
       .outcome = 0,
       .result = " Edit Mail",
       .bar_entry_after = 1},
      {.what = "PgDn puts the highlight back on the first item",
       .pressed = {keys::down, keys::down, keys::page_down, keys::enter},
       .outcome = 0,
       .result = " Edit Mail",
       .bar_entry_after = 1},
      {.what = "hot key in lower case, highlight elsewhere",
       .pressed = {keys::down, 0x326D},
       .outcome = 0,
       .result = " Mail Many",
       .bar_entry_after = 1},
      {.what = "hot key in upper case",
       .pressed = {0x3042},
       .outcome = 0,
       .result = " Binary Send",
       .bar_entry_after = 1},
      {.what = "a letter of no item is ignored",
       .pressed = {0x2D78, 0x1352, keys::enter},
       .outcome = 0,
       .result = " Edit Mail",
       .bar_entry_after = 1},
      {.what = "F2 is ignored",
       .pressed = {keys::f2, keys::esc},
       .outcome = 0,
       .result = " ",
       .bar_entry_after = 1},
      {.what = "Esc leaves one blank",
       .pressed = {keys::down, keys::esc},
       .outcome = 0,
       .result = " ",
       .bar_entry_after = 1},
      {.what = "Left moves the bar entry left",
       .pressed = {keys::left},
       .outcome = -3,
       .result = "   ",
       .bar_entry_after = 0},
      {.what = "Shift-Tab as Left",
       .pressed = {keys::shift_tab},
       .outcome = -3,
       .result = "   ",
       .bar_entry_after = 0},
      {.what = "Right moves the bar entry right",
       .pressed = {keys::right},
       .outcome = -4,
       .result = "   ",
       .bar_entry_after = 2},
      {.what = "Tab as Right", .pressed = {keys::tab}, .outcome = -4, .result = "   ", .bar_entry_after = 2},
      {.what = "F1 leaves the bar entry",
       .pressed = {keys::f1},
       .outcome = menu_help,
       .result = "   ",
       .bar_entry_after = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Left and Right leave the bar on another entry, so every case goes back to Receive first.
    select_entry(1);
    fill_pattern();
    std::string before = page();
    platform::reset_tone_count();
    char result[16] = "   ";
    EXPECT_EQ(run_menu(c.pressed, result), c.outcome);
    EXPECT_STREQ(result, c.result);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(saved_region_count(), 0);
    // Unlike the bar, an open pull-down ignores a key without a meaning silently. That includes
    // 'R', a hot key of the bar but of no item.
    EXPECT_EQ(platform::tone_count(), 0);
    EXPECT_EQ(platform::cursor_row(), 10);
    // The string holds the five hot keys in bar order, so index 2 expects 'O'. This comes after
    // the page comparison because running the bar draws over row 1.
    EXPECT_EQ(run_bar({keys::enter}), "SROHQ"[c.bar_entry_after]);
  }
}

// pull_down_choice reads the same keys and gives the chosen item's index instead of its text.
TEST_F(PullDownTest, ChoiceIsTheItemsIndex) {
  struct Case {
    const char* what;
    std::initializer_list<uint16_t> pressed;
    // An index from 0 to 4 into send_items, or one of the named menu codes when no item was
    // chosen.
    int choice;
  };
  const Case cases[] = {
      {.what = "Enter on the first item", .pressed = {keys::enter}, .choice = 0},
      {.what = "Down twice then Enter", .pressed = {keys::down, keys::down, keys::enter}, .choice = 2},
      {.what = "Up wraps to the last item", .pressed = {keys::up, keys::enter}, .choice = 4},
      {.what = "hot key", .pressed = {0x3042}, .choice = 3},
      {.what = "Esc", .pressed = {keys::down, keys::esc}, .choice = menu_cancelled},
      {.what = "Left", .pressed = {keys::left}, .choice = menu_to_left},
      {.what = "Right", .pressed = {keys::right}, .choice = menu_to_right},
      {.what = "F1", .pressed = {keys::f1}, .choice = menu_help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    select_entry(1);
    fill_pattern();
    std::string before = page();
    platform::script_keys(c.pressed);
    EXPECT_EQ(pull_down_choice(send_items, 3, 5, 0x1F), c.choice);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(saved_region_count(), 0);
  }
  // Three saved regions fill the pool, so the menu cannot save what it would cover and gives up.
  // No key is scripted here, so a menu that waited for one would run the script dry. The next
  // test's SetUp releases the regions.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(save_region(0, 0, 24, 79), 0);
  EXPECT_EQ(pull_down_choice(send_items, 3, 5, 0x1F), menu_not_shown);
}

TEST_F(PullDownTest, StepsOffTheEndsOfTheBarWrap) {
  char result[16] = "   ";
  select_entry(0);
  EXPECT_EQ(run_menu({keys::left}, result), -3);
  EXPECT_EQ(run_bar({keys::enter}), 'Q');
  // Enter left Quit current, so this step to the right starts from the last entry and wraps to
  // Send.
  EXPECT_EQ(run_menu({keys::right}, result), -4);
  EXPECT_EQ(run_bar({keys::enter}), 'S');
}

TEST_F(PullDownTest, LastEntryMenuReachesTheClosingMark) {
  select_entry(4);
  int waits = 0;
  platform::on_key_wait([&] {
    if (waits++ > 0) return;
    EXPECT_EQ(char_at(2, 65), 0xDA);
    // The closing mark is at index 79 of client_bar, and taking off the five underscores before it
    // gives column 74. Between the borders eight columns remain, so " Edit Mail" is cut on the
    // screen while result below still receives the whole text.
    EXPECT_EQ(char_at(2, 74), 0xBF);
    EXPECT_EQ(text_at(3, 66, 8), " Edit Ma");
  });
  char result[16] = "   ";
  EXPECT_EQ(run_menu({keys::enter}, result), 0);
  EXPECT_STREQ(result, " Edit Mail");
}

TEST_F(PullDownTest, MenuThatCannotOpenTakesNothing) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(save_region(0, 0, 24, 79), 0);
  char result[16] = "   ";
  platform::script_keys({keys::enter});
  // The outcome is 0, as after Enter or Esc; only the untouched result shows that no menu was
  // open.
  EXPECT_EQ(pull_down_menu(send_items, result, 3, 5, 0x1F), 0);
  EXPECT_STREQ(result, "   ");
  // The Enter stays queued for whatever reads the keyboard next. TearDown clears it without a
  // failure because MenuTest does not ask for every key to be read.
  EXPECT_EQ(platform::scripted_keys_left(), 1u);  // no key was read
  EXPECT_EQ(text_at(22, 3, 35), "Space not available for this window");
  EXPECT_EQ(saved_region_count(), 3);
  EXPECT_EQ(platform::cursor_row(), 10);
}

}  // namespace
