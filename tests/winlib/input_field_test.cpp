// The line input field, driven by the scripted keyboard and read back from display memory.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/display.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/temp_dir.h"
#include "winlib/input_field.h"

namespace {

using namespace screen_test;
namespace keys = platform::keys;

// A step of a script: a key word, or a text typed character by character.
struct Step {
  // Sent only when text is null, because play looks at text first.
  uint16_t key = 0;
  const char* text = nullptr;
  int repeat = 1;
};
Step key(uint16_t word, int repeat = 1) { return Step{word, nullptr, repeat}; }
Step type(const char* text) { return Step{0, text, 1}; }

// Queues the whole script before the field runs, which relies on script_text and script_keys
// adding to the keys already waiting.
void play(const std::vector<Step>& steps) {
  for (const Step& step : steps)
    for (int i = 0; i < step.repeat; ++i) {
      if (step.text) platform::script_text(step.text);
      else platform::script_keys({step.key});
    }
}

class InputField : public WidgetTest {};

struct EditCase {
  const char* name;
  const char* initial;
  // The end column is column + width, but at most 79: a field of 50 at column 40 takes 39
  // characters, in columns 40 to 78. The cursor can rest on the end column, where one more
  // character or Right beeps.
  int width;
  int column;
  std::vector<Step> steps;
  // The length of the text after Enter; Esc, which has its own test, gives -1.
  int result;
  const char* buffer;  // what the caller's buffer holds afterwards
  int beeps;
};

TEST_F(InputField, EditsInOverwriteMode) {
  // The text ends at the first position holding neither an initial nor a typed character. With
  // "ab", three Rights skip index 2, so x and y at 3 and 4 are dropped and the result is 2.
  // Backspace makes such an end too: five of them from index 10 stop at 5 and leave "korve".
  const std::vector<EditCase> cases = {
      {"typing replaces the initial text",
       "korvel.snd",
       35,
       41,
       {type("abc"), key(keys::enter)},
       10,
       "abcvel.snd",
       0},
      {"Backspace ends the text where it erases",
       "korvel.snd",
       35,
       41,
       {key(keys::right, 10), key(keys::backspace, 5), key(keys::enter)},
       5,
       "korve",
       0},
      {"Backspace forgets the character just typed",
       "",
       35,
       41,
       {type("abc"), key(keys::backspace), key(keys::enter)},
       2,
       "ab",
       0},
      {"a gap left by Right ends the text",
       "ab",
       35,
       41,
       {key(keys::right, 3), type("xy"), key(keys::enter)},
       2,
       "ab",
       0},
      {"Enter at once keeps the text", "korvel.snd", 35, 41, {key(keys::enter)}, 10, "korvel.snd", 0},
      {"Enter at once on a text longer than the field",
       "korvel.snd",
       4,
       41,
       {key(keys::enter)},
       10,
       "korvel.snd",
       0},
      {"Left and Backspace at the start beep",
       "ab",
       10,
       41,
       {key(keys::left), key(keys::backspace), key(keys::enter)},
       2,
       "ab",
       2},
      {"Right stops at the end column", "", 3, 41, {key(keys::right, 4), key(keys::enter)}, 0, "", 1},
      {"keys without an edit beep and change nothing",
       "ab",
       10,
       41,
       {key(keys::del), key(keys::ins), key(keys::home), key(keys::end), key(keys::up), key(keys::down),
        key(keys::f1), key(keys::tab), key(keys::enter)},
       2,
       "ab",
       8},
      {"a field of 64 at column 15 takes 64 characters",
       "",
       64,
       15,
       {type("0123456789012345678901234567890123456789012345678901234567890123"), type("x"),
        key(keys::enter)},
       64,
       "0123456789012345678901234567890123456789012345678901234567890123",
       1},
      {"the end column is limited to 79",
       "",
       50,
       40,
       {type("012345678901234567890123456789012345678"), type("xy"), key(keys::enter)},
       39,
       "012345678901234567890123456789012345678",
       2},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework calls SetUp once per test, so the loop calls it again to give each case a
    // cleared page, an empty key queue and a beep count of zero.
    SetUp();
    char buffer[100] = {};
    std::strcpy(buffer, c.initial);
    play(c.steps);
    // The last argument picks the mode: 0 shows the text, 1 hides it behind dots and stars.
    EXPECT_EQ(input_field(buffer, c.width, 24, c.column, 0x1B, 0), c.result);
    EXPECT_STREQ(buffer, c.buffer);
    EXPECT_EQ(beeps(), c.beeps);
    // Checked within the loop because the next SetUp would drop leftover keys before TearDown
    // could count them.
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
  }
}

TEST_F(InputField, EscapeLeavesTheBufferUntouched) {
  char buffer[40] = "korvel.snd";
  std::memset(buffer + 11, '#', sizeof buffer - 11);  // beyond the terminator as well
  char before[40];
  // The copy takes in all 40 bytes: a string comparison would stop at the terminator at index 10
  // and miss a write beyond it.
  std::memcpy(before, buffer, sizeof buffer);
  play({type("xyz"), key(keys::backspace), key(keys::right, 4), type("q"), key(keys::esc)});
  EXPECT_EQ(input_field(buffer, 35, 24, 41, 0x1B, 0), -1);
  EXPECT_EQ(std::memcmp(buffer, before, sizeof buffer), 0);
}

TEST_F(InputField, VisibleModeShowsTheTextAndEachChange) {
  char buffer[40] = "korvel.snd";
  play({type("ab"), key(keys::backspace), key(keys::enter)});
  // a and b land in columns 20 and 21, Backspace blanks column 21 and Enter returns length 1. The
  // old characters from column 22 on stay visible although the text now ends before them.
  EXPECT_EQ(input_field(buffer, 4, 10, 20, 0x1B, 0), 1);
  // The whole initial text is shown, not cut at the field's end; Backspace shows a blank.
  EXPECT_EQ(text_at(10, 20, 10), "a rvel.snd");
  EXPECT_TRUE(attr_run(10, 20, 10, 0x1B));
  EXPECT_EQ(attr_at(10, 30), 0x07);  // nothing drawn beyond the text
  EXPECT_EQ(platform::cursor_row(), 10);
  EXPECT_EQ(platform::cursor_column(), 21);  // where the user last had it
}

TEST_F(InputField, HiddenModeShowsDotsAndStars) {
  char buffer[20] = "old";
  // The first eight characters fill the field, so the 9 is refused and Backspace erases the 2.
  // Seven stars remain and the freed position shows a dot again.
  play({type("secret12"), type("9"), key(keys::backspace), key(keys::enter)});
  EXPECT_EQ(input_field(buffer, 8, 24, 58, 0x1F, 1), 7);
  EXPECT_STREQ(buffer, "secret1");
  EXPECT_EQ(beeps(), 1);  // the ninth character
  const int reversed = reverse_attr(0x1F);
  EXPECT_EQ(text_at(24, 58, 8), "*******\xF9");
  EXPECT_TRUE(attr_run(24, 58, 8, reversed));
  EXPECT_EQ(attr_at(24, 66), 0x07);  // exactly eight positions
}

TEST_F(InputField, HiddenModeNeverShowsTheInitialText) {
  char buffer[20] = "hunter";
  play({key(keys::enter)});
  EXPECT_EQ(input_field(buffer, 8, 24, 58, 0x1F, 1), 6);
  // Eight dots for six letters: their number follows the field's width, so not even the length of
  // the text shows.
  EXPECT_EQ(text_at(24, 58, 8), std::string(8, '\xF9'));
  EXPECT_STREQ(buffer, "hunter");
}

}  // namespace
