/*
 * Drives the screen routines against the display memory that platform::display_memory() exposes
 * and reads the results back as cells, text or whole pages. The first 4000 bytes are the visible
 * page of 25 rows by 80 columns; the next 12000 are the pool where save_region stacks what a
 * window will cover and from which restore_region takes the latest entry back. Page, pool, status
 * row copies, tick counter and scripted keys are all shared state, so the order of calls inside a
 * test matters. Expected numbers follow from two bytes per cell and 160 bytes per row.
 */
#include <cstring>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/dos/clock.h"
#include "tests/support/screen_fixture.h"

namespace {

namespace keys = platform::keys;

TEST_F(ScreenTest, CellsLieInDisplayMemoryCharacterThenAttribute) {
  put_cell('A', 3, 4, 0x1F);
  // A cell reads back with the attribute in the high byte and the character in the low one, so 'A'
  // (0x41) under 0x1F is 0x1F41, although memory holds the character first.
  EXPECT_EQ(read_cell(3, 4), 0x1F41);
  const uint8_t* memory = platform::display_memory();
  EXPECT_EQ(memory[3 * 160 + 4 * 2], 'A');
  EXPECT_EQ(memory[3 * 160 + 4 * 2 + 1], 0x1F);
  EXPECT_EQ(screen_info().rows, 25);
  EXPECT_EQ(screen_info().columns, 80);
  EXPECT_EQ(screen_info().segment, 0xB800);
}

TEST_F(ScreenTest, PutTextStopsAtColumn80WithoutWrapping) {
  // Columns 75 to 79 take "01234"; the other five characters are dropped. The checks on (6, 0) and
  // (5, 74) catch a wrap into the next row and a write one cell too far left.
  put_text("0123456789", 5, 75, 0x1E);
  EXPECT_EQ(text_at(5, 75, 5), "01234");
  EXPECT_EQ(attr_at(5, 79), 0x1E);
  EXPECT_EQ(read_cell(6, 0), 0x0020);
  EXPECT_EQ(attr_at(5, 74), 0x00);
}

TEST_F(ScreenTest, WritesOffThePageNeverReachThePool) {
  std::vector<uint8_t> pool(platform::display_memory() + 4000, platform::display_memory() + 16000);
  // Without a bounds check row 25, column 0 would be byte 4000, the first of the pool, and row 99,
  // column 79 would be byte 15998, its last cell. Row -1 would fall in front of display memory.
  put_cell('X', 25, 0, 0x1F);
  put_cell('X', 99, 79, 0x1F);
  put_cell('X', -1, 0, 0x1F);
  // Clipping goes by character, not by string: 'X' at column -1 is lost and 'Y' still lands in
  // column 0.
  put_text("XY", 3, -1, 0x1F);
  EXPECT_TRUE(std::equal(pool.begin(), pool.end(), platform::display_memory() + 4000));
  EXPECT_EQ(read_cell(25, 0), 0);
  EXPECT_EQ(text_at(3, 0, 1), "Y");
}

TEST_F(ScreenTest, ClearScreenAndClearAreaFillBlanks) {
  fill_pattern();
  // The arguments are top, left, bottom, right, and both ends are included. The loops look one
  // cell beyond each edge, so an area cleared one row or column too large shows up.
  clear_area(2, 3, 4, 6, 0x4F);
  for (int row = 1; row <= 5; ++row)
    for (int column = 2; column <= 7; ++column) {
      bool inside = row >= 2 && row <= 4 && column >= 3 && column <= 6;
      if (inside) {
        EXPECT_EQ(read_cell(row, column), 0x4F20) << row << "," << column;
      } else {
        EXPECT_NE(char_at(row, column), ' ') << row << "," << column;
      }
    }
  clear_screen(0x17);
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) ASSERT_EQ(read_cell(row, column), 0x1720);
}

TEST_F(ScreenTest, SavedRegionsPackThePoolAttributeFirst) {
  put_cell('a', 0, 0, 0x11);
  put_cell('b', 0, 1, 0x22);
  put_cell('c', 1, 0, 0x33);
  put_cell('d', 1, 1, 0x44);
  put_cell('z', 10, 10, 0x55);
  // Four cells take eight bytes of the pool and the single cell the two after them. Regions are
  // packed row by row without gaps, each cell with its attribute before its character, the reverse
  // of display memory.
  ASSERT_EQ(save_region(0, 0, 1, 1), 0);
  ASSERT_EQ(save_region(10, 10, 10, 10), 0);
  const uint8_t* pool = platform::display_memory() + 4000;
  const uint8_t expected[] = {0x11, 'a', 0x22, 'b', 0x33, 'c', 0x44, 'd', 0x55, 'z'};
  EXPECT_EQ(std::memcmp(pool, expected, sizeof expected), 0);
  EXPECT_EQ(saved_region_count(), 2);
}

TEST_F(ScreenTest, RestoreUndoesWhatWasDrawnLastSavedFirst) {
  fill_pattern();
  std::string before = page();
  ASSERT_EQ(save_region(2, 2, 10, 40), 0);
  clear_area(2, 2, 10, 40, 0x1F);
  std::string middle = page();
  // The second region overlaps the first in rows 5 to 10 and columns 5 to 40, so its saved copy
  // contains part of the cleared area. Only undoing the latest save first gives back `middle` and
  // then `before`.
  ASSERT_EQ(save_region(5, 5, 20, 70), 0);
  clear_area(5, 5, 20, 70, 0x4F);
  restore_region();
  EXPECT_EQ(page(), middle);
  restore_region();
  EXPECT_EQ(page(), before);
  EXPECT_EQ(saved_region_count(), 0);
}

TEST_F(ScreenTest, PoolHoldsExactlyThreeWholeScreens) {
  fill_pattern();
  // A whole page is 25 * 80 * 2 = 4000 bytes, so three of them use up the 12000 bytes of the pool.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(save_region(0, 0, 24, 79), 0) << "save " << i;
  std::string before = page();
  // A save that does not fit returns -1, keeps the count and writes its message on the page
  // itself, at row 22 from column 3.
  EXPECT_EQ(save_region(0, 0, 24, 79), -1);
  EXPECT_EQ(saved_region_count(), 3);
  EXPECT_EQ(text_at(22, 3, 35), "Space not available for this window");
  EXPECT_EQ(attr_at(22, 3), 0x1F);
  EXPECT_EQ(attr_at(22, 37), 0x1F);
  // Only the message changed.
  std::string after = page();
  for (std::size_t at = 0; at < after.size(); ++at) {
    // The 35 characters of the message fill columns 3 to 37, which are bytes 3526 to 3595 of the
    // page.
    if (at < 22 * 160 + 3 * 2 || at >= 22 * 160 + 38 * 2) { ASSERT_EQ(after[at], before[at]) << at; }
  }
  // Even a single cell does not fit any more.
  EXPECT_EQ(save_region(0, 0, 0, 0), -1);
  // Taking back one page frees its 4000 bytes, so a save of the same size fits again.
  restore_region();
  EXPECT_EQ(save_region(0, 0, 24, 79), 0);
  EXPECT_EQ(saved_region_count(), 3);
}

TEST_F(ScreenTest, RestoreWithNothingSavedChangesNothing) {
  fill_pattern();
  std::string before = page();
  restore_region();
  EXPECT_EQ(page(), before);
  ASSERT_EQ(save_region(0, 0, 5, 5), 0);
  // Clearing the whole screen also forgets the saved regions, so the later restore_region finds
  // nothing to put back.
  clear_screen(0x00);
  EXPECT_EQ(saved_region_count(), 0);
  fill_pattern();
  restore_region();
  EXPECT_EQ(page(), before);
}

TEST_F(ScreenTest, BoxStylesDrawTheirBorderClockwiseAndLeaveTheInside) {
  struct Case {
    int style;
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
  };
  // The codes are the line-drawing characters of code page 437: style 1 is the double line, and 0
  // is the single one. Style 7 falls back to the single line, and the exploding style 2 ends with
  // it as well.
  const Case cases[] = {
      {0, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {1, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
      {7, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {2, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    fill_pattern();
    std::string inside = text_at(5, 11, 18);
    ASSERT_EQ(draw_box(4, 10, 12, 29, 0x1B, c.style), 0);
    EXPECT_EQ(char_at(4, 10), c.top_left);
    EXPECT_EQ(char_at(4, 29), c.top_right);
    EXPECT_EQ(char_at(12, 10), c.bottom_left);
    EXPECT_EQ(char_at(12, 29), c.bottom_right);
    for (int column = 11; column <= 28; ++column) {
      EXPECT_EQ(char_at(4, column), c.horizontal);
      EXPECT_EQ(char_at(12, column), c.horizontal);
    }
    for (int row = 5; row <= 11; ++row) {
      EXPECT_EQ(char_at(row, 10), c.vertical);
      EXPECT_EQ(char_at(row, 29), c.vertical);
    }
    EXPECT_EQ(attr_at(4, 10), 0x1B);
    EXPECT_EQ(attr_at(12, 29), 0x1B);
    EXPECT_EQ(text_at(5, 11, 18), inside);
    EXPECT_EQ(char_at(3, 10), 'A' + (3 + 10) % 26);
    // This holds for style 2 too: the frames it saves while growing must all be released again.
    EXPECT_EQ(saved_region_count(), 0);
  }
}

TEST_F(ScreenTest, ExplodingBoxLeavesOnlyTheFinalFrame) {
  fill_pattern();
  std::string before = page();
  // The growing frames pass over the inside of the box, so each must be restored before the next
  // is drawn.
  ASSERT_EQ(draw_box(3, 5, 20, 70, 0x1F, 2), 0);
  draw_box(3, 5, 20, 70, 0x00, 0);  // a frame of the same place in another attribute
  std::string after = page();
  // Apart from the border every cell is as before: no growing frame was left behind.
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      bool border = (row == 3 || row == 20) && column >= 5 && column <= 70;
      border = border || ((column == 5 || column == 70) && row >= 3 && row <= 20);
      std::size_t at = static_cast<std::size_t>(row * 160 + column * 2);
      // Two bytes are compared for each cell, so a leftover attribute is noticed as well as a
      // leftover character.
      if (!border) { ASSERT_EQ(after.substr(at, 2), before.substr(at, 2)) << row << "," << column; }
    }
}

TEST_F(ScreenTest, ExplodingBoxFailsWhenAFrameCannotBeSaved) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(save_region(0, 0, 24, 79), 0);
  EXPECT_EQ(draw_box(3, 5, 20, 70, 0x1F, 2), -1);
  EXPECT_EQ(text_at(22, 3, 35), "Space not available for this window");
  EXPECT_EQ(saved_region_count(), 3);
  EXPECT_EQ(draw_box(3, 5, 20, 70, 0x1F, 0), 0);  // the plain styles need no pool
}

TEST_F(ScreenTest, OpenWindowSavesClearsBoxesAndPlacesTheCursor) {
  fill_pattern();
  std::string before = page();
  ASSERT_EQ(open_window(5, 10, 9, 30, 0x1B, 1), 0);
  EXPECT_EQ(saved_region_count(), 1);
  EXPECT_EQ(char_at(5, 10), 0xC9);
  EXPECT_EQ(read_cell(7, 20), 0x1B20);
  // The cursor goes to the first cell inside the border, one row below and one column right of the
  // corner (5, 10).
  EXPECT_EQ(platform::cursor_row(), 6);
  EXPECT_EQ(platform::cursor_column(), 11);
  restore_region();
  EXPECT_EQ(page(), before);

  for (int i = 0; i < 3; ++i) ASSERT_EQ(save_region(0, 0, 24, 79), 0);
  before = page();
  // The save comes first, and when it fails nothing is cleared or boxed. The message is on row 22,
  // so rows 5 and 7 must still show the pattern.
  EXPECT_EQ(open_window(5, 10, 9, 30, 0x1B, 1), -1);
  EXPECT_EQ(char_at(5, 10), static_cast<uint8_t>(before[5 * 160 + 20]));
  EXPECT_EQ(read_cell(7, 20) & 0xFF, static_cast<uint8_t>(before[7 * 160 + 40]));
}

TEST_F(ScreenTest, OpenWindowWhoseExplodingBoxRunsOutOfPoolIsStillOpen) {
  // Room for the window's 400 bytes but not for the larger frames of its box.
  ASSERT_EQ(save_region(0, 0, 24, 79), 0);
  ASSERT_EQ(save_region(0, 0, 24, 79), 0);
  // Two full pages and 21 rows make 8000 + 3360 bytes, leaving 640. The window takes 10 * 20 * 2 =
  // 400 of them, and the remaining 240 are too few for the box's later frames.
  ASSERT_EQ(save_region(0, 0, 20, 79), 0);  // 11,360 bytes in use
  fill_pattern();
  std::string before = page();
  // The result is 0 although the box failed: the window's own region is saved, so the caller still
  // has to restore it.
  EXPECT_EQ(open_window(5, 10, 14, 29, 0x1B, 2), 0);
  EXPECT_EQ(saved_region_count(), 4);
  EXPECT_EQ(text_at(22, 3, 35), "Space not available for this window");
  restore_region();  // the caller's restore takes exactly the window down
  EXPECT_EQ(saved_region_count(), 3);
  // The message on row 22 lies outside the window and is not undone, so the comparison stops above
  // it.
  EXPECT_EQ(page().substr(0, 22 * 160), before.substr(0, 22 * 160));
}

TEST_F(ScreenTest, ReverseAttrSwapsColoursAndDropsIntensity) {
  // The low three bits move up and the whole high digit moves down: 0x1F becomes 0x71 because F
  // loses its top bit. In 0x8C the C becomes 4 but the 8 is kept, giving 0x48.
  const std::pair<int, int> cases[] = {{0x1F, 0x71}, {0x71, 0x17}, {0x4E, 0x64},
                                       {0x70, 0x07}, {0x8C, 0x48}, {0x00, 0x00}};
  for (auto [attribute, reversed] : cases) EXPECT_EQ(reverse_attr(attribute), reversed) << attribute;
}

TEST_F(ScreenTest, CenterTextPadsToWidthPlusOne) {
  struct Case {
    const char* text;
    int width;
    const char* centred;
  };
  // The left padding is (width + 1 - length) / 2 rounded down, and the right side gets the rest.
  // For "abcd" in 10 that is 7 / 2 = 3 blanks before and 4 after.
  const Case cases[] = {
      {"abc", 10, "    abc    "},           {"abcd", 10, "   abcd    "}, {"", 4, "     "},
      {"abcdefghijkl", 10, "abcdefghijkl"},  // wider than the line: kept whole, no padding
      {"abcdefghij", 10, "abcdefghij "},
  };
  for (const Case& c : cases) {
    char buffer[200] = {};
    std::strcpy(buffer, c.text);
    EXPECT_EQ(center_text(buffer, c.width), 0);
    EXPECT_STREQ(buffer, c.centred) << '"' << c.text << "\" in " << c.width;
  }
  char line[100] = "keep";
  char wide[100];
  std::memset(wide, 'x', 98);
  wide[98] = '\0';
  EXPECT_EQ(center_text(line, 81), -1);
  EXPECT_STREQ(line, "keep");
  // The text is padded in place, so the buffer must hold width + 1 characters and the terminator:
  // 82 bytes for width 80.
  char eighty[83] = "x";
  EXPECT_EQ(center_text(eighty, 80), 0);
  EXPECT_EQ(std::strlen(eighty), 81u);
  EXPECT_EQ(center_text(wide, 80), 0);  // a text longer than the line stays as it was
  EXPECT_EQ(std::strlen(wide), 98u);
}

TEST_F(ScreenTest, StatusRowCopiesNestAndComeBack) {
  put_text("0123456789012345678901234567890123456789", 24, 0, 0x4F);
  // The row is copied before the text goes over it, and the text covers just its own length, so
  // from column 3 on the old characters and attribute remain.
  EXPECT_EQ(push_status_row("one"), 0);
  EXPECT_EQ(text_at(24, 0, 6), "one345");
  EXPECT_EQ(attr_at(24, 0), 0x1B);
  EXPECT_EQ(attr_at(24, 3), 0x4F);
  EXPECT_EQ(push_status_row("second"), 0);
  EXPECT_EQ(text_at(24, 0, 7), "second6");
  pop_status_row();
  EXPECT_EQ(text_at(24, 0, 6), "one345");
  pop_status_row();
  EXPECT_EQ(text_at(24, 0, 6), "012345");
  EXPECT_EQ(attr_at(24, 0), 0x4F);
  pop_status_row();  // nothing left: harmless
  EXPECT_EQ(text_at(24, 0, 6), "012345");

  // Ten copies is the limit. The eleventh push returns -1 and leaves the row as it is, since there
  // would be no copy to bring it back from.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(push_status_row("x"), 0);
  put_text("full", 24, 0, 0x1F);
  EXPECT_EQ(push_status_row("eleven"), -1);
  EXPECT_EQ(text_at(24, 0, 4), "full");
  for (int i = 0; i < 10; ++i) pop_status_row();
}

TEST_F(ScreenTest, DelaysWaitTheirTicksAndToneCounts) {
  // The expected wait is 1.8 ticks per unit, rounded down: 2 gives 3.6, hence 3, and 10 gives 18.
  // Zero and negative durations return at once.
  const std::pair<int, uint64_t> cases[] = {{0, 0}, {-5, 0}, {1, 1}, {2, 3}, {10, 18}, {30, 54}};
  for (auto [duration, ticks] : cases) {
    uint64_t start = platform::tick_total();
    delay_ticks(duration);
    // The real clock may move on by a tick while the test runs.
    uint64_t waited = platform::tick_total() - start;
    EXPECT_GE(waited, ticks) << duration;
    EXPECT_LE(waited, ticks + 1) << duration;
  }
  uint64_t start = platform::tick_total();
  beep();
  EXPECT_GE(platform::tick_total() - start, 3u);
  EXPECT_LE(platform::tick_total() - start, 4u);
  EXPECT_EQ(platform::tone_count(), 1);
  EXPECT_EQ(platform::last_tone_frequency(), 550);
}

TEST_F(ScreenTest, DelayAcrossMidnightEndsAfterTheRequestedTime) {
  // Five ticks before the end of the day, a wait of 18 runs past midnight and leaves the daily
  // counter at about 13. tick_total() goes on counting across the change, so the difference still
  // measures the wait.
  platform::set_tick_counter_for_test(platform::ticks_per_day - 5);
  uint64_t start = platform::tick_total();
  delay_ticks(10);
  uint64_t waited = platform::tick_total() - start;
  EXPECT_GE(waited, 18u);
  EXPECT_LE(waited, 19u);
  EXPECT_LT(platform::read_tick_counter().count, 20u);
}

TEST_F(ScreenTest, GetKeyTakesScriptedKeysAndFailsLoudlyWhenDry) {
  platform::script_keys({keys::esc, keys::f1});
  platform::script_text("aZ");
  EXPECT_EQ(get_key(), keys::esc);
  EXPECT_EQ(get_key(), keys::f1);
  // Typed text arrives as the key's scan code in the high byte and the character in the low one:
  // 0x1E and 'a' (0x61), then 0x2C and 'Z' (0x5A).
  EXPECT_EQ(get_key(), 0x1E61);
  EXPECT_EQ(get_key(), 0x2C5A);
  // An empty script throws instead of waiting, so a test that reads one key too many fails rather
  // than hangs.
  EXPECT_THROW(get_key(), platform::KeyScriptRanDry);
}

TEST_F(ScreenTest, HiddenCursorIsOffThePage) {
  // Row 25 is one below the last row and must be stored as given; clamping it to 24 would make the
  // cursor visible.
  set_cursor(25, 0);
  EXPECT_EQ(platform::cursor_row(), 25);
  set_cursor(3, 7);
  EXPECT_EQ(platform::cursor_row(), 3);
  EXPECT_EQ(platform::cursor_column(), 7);
}

}  // namespace
