// The file browser on fixture files, driven by the scripted keyboard; what it shows is read
// back from display memory.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/display.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/temp_dir.h"
#include "winlib/browse_file.h"

namespace {

using namespace screen_test;
namespace keys = platform::keys;

std::string data(const char* name) { return std::string(KV_TEST_DATA) + "/" + name; }

// Keys, each repeated as often as asked.
std::vector<uint16_t> repeat(std::initializer_list<std::pair<uint16_t, int>> steps) {
  std::vector<uint16_t> words;
  for (auto [word, count] : steps) words.insert(words.end(), count, word);
  return words;
}

// The 20-row window of most cases: border rows 2 and 23, text rows 3 to 22, columns 1 to 78.
struct Window {
  int top = 2, left = 0, bottom = 23, right = 79;
};
constexpr int first_row = 3;

// A text row as shown from the text area's left column, without trailing blanks.
std::string row_text(int row, int column = 1, int width = 78) {
  std::string text = text_at(row, column, width);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class BrowseFile : public WidgetTest {
 protected:
  void TearDown() override {
    // A browser stopped at a key wait leaves its rows and regions behind.
    for (int i = 0; i < 10; ++i) pop_status_row();
    clear_screen(0x07);
    WidgetTest::TearDown();
  }

  // Runs the browser until the script runs dry, so that the screen shows what the user saw
  // at that key wait.
  void browse_until_wait(const char* fixture, const std::vector<uint16_t>& words, Window w = {}) {
    platform::script_keys(words);
    try {
      browse_file(w.top, w.left, w.bottom, w.right, data(fixture).c_str());
      ADD_FAILURE() << "the browser returned before its keys ran out";
    } catch (const platform::KeyScriptRanDry&) {}
  }

  // Runs the browser to its end: the keys, then Esc.
  int browse_to_end(const char* fixture, std::vector<uint16_t> words, Window w = {}) {
    words.push_back(keys::esc);
    platform::script_keys(words);
    return browse_file(w.top, w.left, w.bottom, w.right, data(fixture).c_str());
  }
};

// How many lines the browser made of a file: Down beeps only on the last one.
int lines_loaded(const char* fixture) {
  for (int downs = 0; downs < 100; ++downs) {
    platform::clear_scripted_keys();
    platform::reset_tone_count();
    std::vector<uint16_t> words(downs + 1, keys::down);
    words.push_back(keys::esc);
    platform::script_keys(words);
    browse_file(2, 0, 23, 79, data(fixture).c_str());
    if (platform::tone_count() == 1) return downs + 1;
  }
  return -1;
}

TEST_F(BrowseFile, LoadsLinesInTextMode) {
  struct Case {
    const char* name;
    const char* fixture;
    std::vector<std::string> rows;  // the first rows shown, from the top
  };
  const std::vector<Case> cases = {
      {"a file ending in a line feed has an empty last line",
       "five_lines.txt",
       {"line 1", "line 2", "line 3", "line 4", "line 5", ""}},
      {"600 characters make parts of 255, 255 and 90",
       "long_line.txt",
       {std::string(78, 'A'), std::string(78, 'B'), std::string(78, 'C'), "after", ""}},
      {"a line of exactly 255 is one line and 510 are two",
       "exact_line.txt",
       {std::string(78, 'x'), std::string(78, 'y'), std::string(78, 'y'), "next"}},
      {"Ctrl-Z ends the file", "ctrl_z.txt", {"kept", "also kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    browse_until_wait(c.fixture, {});
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(row_text(first_row + int(i)), c.rows[i]);
    EXPECT_EQ(row_text(first_row + int(c.rows.size())), "");
    TearDown();
    EXPECT_EQ(lines_loaded(c.fixture), int(c.rows.size()));
  }
}

TEST_F(BrowseFile, ControlAndUpperCodesTakeAColumnButShowBlank) {
  // "a\tb\x01c\rd\x80e\xffg\x0eh\x7fi\x1bj": tab, 1, CR, 128 and 255 are blanks; 14, 127 and
  // 27 are drawn; 100 W's are cut at the window's edge.
  browse_until_wait("codes.txt", {}, Window{5, 10, 12, 40});
  EXPECT_EQ(text_at(6, 11, 20), std::string("a b c d e g\x0Eh\x7Fi\x1Bj") + std::string(3, ' '));
  EXPECT_EQ(text_at(7, 11, 29), std::string(29, 'W'));
  EXPECT_EQ(char_at(7, 40), 0xB3);  // the border is not overwritten
  EXPECT_TRUE(attr_run(6, 11, 29, 0x1F));
}

TEST_F(BrowseFile, PagesAndScrollsByTheTextAreaHeight) {
  struct Case {
    const char* name;
    const char* fixture;
    std::vector<uint16_t> words;
    int top_line;  // the line on the first text row afterwards
    int beeps;
    int cursor_row;
  };
  const std::vector<Case> cases = {
      {"PgDn on 51 lines", "fifty_lines.txt", repeat({{keys::page_down, 1}}), 21, 0, first_row},
      {"PgDn twice", "fifty_lines.txt", repeat({{keys::page_down, 2}}), 41, 0, first_row},
      {"a third PgDn beeps", "fifty_lines.txt", repeat({{keys::page_down, 3}}), 41, 1, first_row},
      {"PgDn with only one line after the window beeps", "twenty_lines.txt", repeat({{keys::page_down, 1}}),
       1, 1, first_row},
      {"the 21st line is reached with Down", "twenty_lines.txt", repeat({{keys::down, 20}}), 2, 0,
       first_row + 19},
      {"PgUp from line 25 goes to line 5", "fifty_lines.txt",
       repeat({{keys::page_down, 1}, {keys::down, 23}, {keys::page_up, 1}}), 5, 0, first_row},
      {"PgUp from line 10 stops at line 1", "fifty_lines.txt", repeat({{keys::down, 28}, {keys::page_up, 1}}),
       1, 0, first_row},
      {"PgUp and Up on the first line beep", "fifty_lines.txt", repeat({{keys::page_up, 1}, {keys::up, 1}}),
       1, 2, first_row},
      {"Up on the top row scrolls back one line", "fifty_lines.txt",
       repeat({{keys::page_down, 1}, {keys::up, 1}}), 20, 0, first_row},
      {"Down next to the last line in view scrolls by one", "fifty_lines.txt",
       repeat({{keys::page_down, 2}, {keys::down, 9}, {keys::down, 1}}), 42, 0, first_row + 9},
      {"Down on the last line beeps", "fifty_lines.txt", repeat({{keys::page_down, 2}, {keys::down, 11}}), 42,
       1, first_row + 9},
      {"Enter moves down like Down", "fifty_lines.txt", repeat({{keys::enter, 20}}), 2, 0, first_row + 19},
      {"keys without a meaning beep",
       "fifty_lines.txt",
       {keys::home, keys::end, keys::left, keys::f4, 'x'},
       1,
       5,
       first_row},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    browse_until_wait(c.fixture, c.words);
    EXPECT_EQ(row_text(first_row), "line " + std::to_string(c.top_line));
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_EQ(platform::cursor_row(), c.cursor_row);
    EXPECT_EQ(platform::cursor_column(), 1);
    TearDown();
  }
}

TEST_F(BrowseFile, StatusRowNamesTheKeys) {
  browse_until_wait("five_lines.txt", {});
  EXPECT_EQ(text_at(24, 0, 80),
            "BROWSE MODE: F1=HELP F2=MOVE Win F3=RESIZE Win                         ESC=EXIT ");
  for (auto [column, width] : {std::pair{0, 12}, {13, 2}, {21, 2}, {33, 2}, {71, 3}})
    EXPECT_TRUE(attr_run(24, column, width, 0x1E)) << column;
  for (auto [column, width] : {std::pair{12, 1}, {15, 6}, {23, 10}, {35, 36}, {74, 6}})
    EXPECT_TRUE(attr_run(24, column, width, 0x1B)) << column;
}

TEST_F(BrowseFile, HelpWindowComesAndGoes) {
  browse_until_wait("five_lines.txt", {keys::f1});
  EXPECT_EQ(char_at(3, 15), 0xC9);
  EXPECT_EQ(char_at(20, 60), 0xBC);
  EXPECT_EQ(text_at(4, 16, 44), "--------------- BROWSE HELP ----------------");
  EXPECT_EQ(text_at(19, 16, 44), "------- Press any key to EXIT HELP ---------");
  EXPECT_TRUE(attr_run(12, 15, 46, 0x71));
  TearDown();

  SetUp();
  browse_until_wait("five_lines.txt", {keys::f1, 'x'});
  EXPECT_EQ(row_text(first_row), "line 1");
  EXPECT_EQ(char_at(4, 16), ' ');
  EXPECT_EQ(beeps(), 0);  // the key that closes the help is not a browse key
}

TEST_F(BrowseFile, MoveModeKeepsTheWindowOnTheScreen) {
  // Window at the top of the screen: Up beeps and nothing moves; Down moves it by one.
  fill_pattern();
  const Page before = visible_page();
  browse_until_wait("five_lines.txt", {keys::f2, keys::up}, Window{0, 10, 8, 40});
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(char_at(0, 10), 0xDA);
  EXPECT_EQ(text_at(24, 0, 12), "MOVE WINDOW:");
  EXPECT_EQ(attr_at(24, 0), 0xCF);
  EXPECT_EQ(platform::cursor_row(), 25);  // hidden while moving
  TearDown();

  SetUp();
  fill_pattern();
  browse_until_wait("five_lines.txt", {keys::f2, keys::up, keys::down, keys::right, keys::esc},
                    Window{0, 10, 8, 40});
  EXPECT_EQ(char_at(1, 11), 0xDA);
  EXPECT_EQ(char_at(9, 41), 0xD9);
  EXPECT_EQ(row_text(2, 12, 10), "line 1");
  // What the window had covered on row 0 and column 10 is back.
  for (int column = 10; column <= 40; ++column)
    EXPECT_EQ(read_cell(0, column), before[column * 2] | before[column * 2 + 1] << 8);
  EXPECT_EQ(text_at(24, 0, 12), "BROWSE MODE:");
  EXPECT_EQ(platform::cursor_row(), 2);
  EXPECT_EQ(platform::cursor_column(), 12);
}

TEST_F(BrowseFile, MoveAndResizeRefusals) {
  struct Case {
    const char* name;
    Window window;
    std::vector<uint16_t> words;
    Window after;  // the border afterwards
    int beeps;
  };
  const std::vector<Case> cases = {
      {"move stops at the bottom row 24", {15, 10, 24, 40}, {keys::f2, keys::down}, {15, 10, 24, 40}, 1},
      {"move stops at column 0", {5, 0, 10, 30}, {keys::f2, keys::left}, {5, 0, 10, 30}, 1},
      {"move stops at column 79", {5, 49, 10, 79}, {keys::f2, keys::right}, {5, 49, 10, 79}, 1},
      {"shifted arrows do not move",
       {5, 10, 10, 30},
       {keys::f2, keys::shift_up, keys::f1},
       {5, 10, 10, 30},
       2},
      {"resize grows each edge",
       {5, 10, 10, 30},
       {keys::f3, keys::up, keys::down, keys::left, keys::right},
       {4, 9, 11, 31},
       0},
      {"resize shrinks each edge",
       {5, 10, 10, 30},
       {keys::f3, keys::shift_up, keys::shift_down, keys::shift_left, keys::shift_right},
       {6, 11, 9, 29},
       0},
      {"the text area keeps one row",
       {5, 10, 8, 30},
       {keys::f3, keys::shift_up, keys::shift_up, keys::shift_down},
       {5, 10, 7, 30},
       2},
      {"the text area keeps one column",
       {5, 10, 10, 13},
       {keys::f3, keys::shift_left, keys::shift_left, keys::shift_right},
       {5, 10, 10, 12},
       2},
      {"growing stops at the screen's edges",
       {0, 0, 24, 79},
       {keys::f3, keys::up, keys::down, keys::left, keys::right, keys::enter},
       {0, 0, 24, 79},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    browse_until_wait("fifty_lines.txt", c.words, c.window);
    const Window& a = c.after;
    EXPECT_EQ(char_at(a.top, a.left), 0xDA);
    EXPECT_EQ(char_at(a.top, a.right), 0xBF);
    if (a.bottom < 24) {  // row 24 shows the status message
      EXPECT_EQ(char_at(a.bottom, a.left), 0xC0);
      EXPECT_EQ(char_at(a.bottom, a.right), 0xD9);
    }
    EXPECT_EQ(text_at(a.top + 1, a.left + 1, 1), "l");  // the first line, from the top
    EXPECT_EQ(beeps(), c.beeps);
    TearDown();
  }
}

TEST_F(BrowseFile, ResizePutsTheCursorOnTheFirstLine) {
  browse_until_wait("fifty_lines.txt", {keys::down, keys::down, keys::f3, keys::left}, Window{3, 1, 22, 78});
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(platform::cursor_row(), 4);
  EXPECT_EQ(platform::cursor_column(), 1);
  EXPECT_EQ(text_at(24, 0, 14), "RESIZE WINDOW:");
  EXPECT_EQ(attr_at(24, 0), 0xCF);
}

TEST_F(BrowseFile, EscapeRestoresTheScreenAndRow24) {
  fill_pattern();
  const Page before = visible_page();
  const int regions = saved_region_count();
  const int result =
      browse_to_end("fifty_lines.txt",
                    {keys::page_down, keys::down, keys::f1, 'k', keys::f2, keys::down, keys::right, keys::esc,
                     keys::f3, keys::shift_up, keys::left, keys::esc, keys::page_up},
                    Window{3, 1, 22, 78});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(visible_page() == before);
  EXPECT_EQ(saved_region_count(), regions);
}

TEST_F(BrowseFile, WindowThatCouldNotBeSavedLeavesTheCallersRegionsAlone) {
  // The pool is full: the browser browses all the same, and on Esc takes down none of the
  // three regions its caller saved.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(save_region(0, 0, 24, 79), 0);
  fill_pattern();
  const int result = browse_to_end("fifty_lines.txt", {keys::page_down, keys::f2, keys::down, keys::esc});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(saved_region_count(), 3);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(BrowseFile, AFileThatBecomesShorterEndsTheBrowse) {
  // More lines than the first page read holds; the file is cut short at the first key wait,
  // and paging on reaches the part that is gone.
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
  dir.write("shrinks.txt", text);
  fill_pattern();
  const Page before = visible_page();
  bool cut = false;
  std::string said;
  platform::on_key_wait([&] {
    if (!cut) cut = ::truncate((dir / "shrinks.txt").c_str(), 10) == 0;
    if (attr_at(24, 0) == 0xCF) said = text_at(24, 0, 80);
  });
  platform::script_keys(std::vector<uint16_t>(5000, keys::page_down));
  EXPECT_EQ(browse_file(2, 0, 23, 79, (dir / "shrinks.txt").c_str()), 0);
  EXPECT_TRUE(cut);
  EXPECT_EQ(said, "The file became shorter while it was shown. Press any key." + std::string(22, ' '));
  EXPECT_GT(platform::scripted_keys_left(), 0u);  // it did not page on to the end
  platform::clear_scripted_keys();
  EXPECT_TRUE(visible_page() == before);
  EXPECT_EQ(saved_region_count(), 0);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(BrowseFile, MissingFileDrawsNothing) {
  fill_pattern();
  const Page before = visible_page();
  EXPECT_EQ(browse_file(3, 1, 22, 78, data("no_such_file.txt").c_str()), -2);
  EXPECT_TRUE(visible_page() == before);
  EXPECT_EQ(saved_region_count(), 0);
}

}  // namespace
