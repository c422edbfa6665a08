// Shared set-up for the tests that draw: a cleared page in display memory, an empty scripted
// keyboard, instant delays, no bell, helpers that read what the screen shows, and the
// temporary directory the widget tests make current.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/display.h"
#include "platform/console/keyboard.h"
#include "platform/console/speaker.h"
#include "tests/support/temp_dir.h"
#include "winlib/screen.h"

namespace screen_test {

using Page = std::vector<uint8_t>;

// Waits and tones take no time and make no sound under test.
inline void quiet_host() {
  setenv("KVHOST_TIME_SCALE", "0", 1);
  setenv("KVHOST_QUIET", "1", 1);
}

inline uint8_t char_at(int row, int column) { return static_cast<uint8_t>(read_cell(row, column) & 0xFF); }
inline int attr_at(int row, int column) { return read_cell(row, column) >> 8; }

// The characters of `count` cells of a row from a column on, never past the row's end.
inline std::string text_at(int row, int column, int count) {
  std::string text;
  for (int c = column; c < column + count && c < 80; ++c) text += static_cast<char>(char_at(row, c));
  return text;
}

// True when every cell of the stretch has the attribute.
inline bool attr_run(int row, int column, int count, int attribute) {
  for (int c = column; c < column + count; ++c)
    if (attr_at(row, c) != attribute) return false;
  return true;
}

// Fills the page with a pattern no operation writes, so that anything left behind or
// restored to the wrong place shows: the character at (row, column) is 'A' + (row + column) % 26.
inline void fill_pattern() {
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column)
      put_cell(static_cast<uint8_t>('A' + (row + column) % 26), row, column, 0x07 + (row % 7) * 0x10);
}

inline Page visible_page() {
  const uint8_t* memory = platform::display_memory();
  return Page(memory, memory + platform::visible_page_bytes);
}
inline std::string page() {
  const uint8_t* memory = platform::display_memory();
  return std::string(reinterpret_cast<const char*>(memory), platform::visible_page_bytes);
}

}  // namespace screen_test

// The fixture: the page cleared in `blank`, the save stack empty, the cursor at the top left.
// With `every_key_read`, a test that leaves scripted keys unread fails.
class ScreenTest : public ::testing::Test {
 protected:
  explicit ScreenTest(int blank = 0x00, bool every_key_read = false)
      : blank_(blank), every_key_read_(every_key_read) {}

  void SetUp() override {
    screen_test::quiet_host();
    init_screen();
    clear_screen(blank_);
    while (saved_region_count() > 0) restore_region();
    platform::clear_scripted_keys();
    platform::reset_tone_count();
    set_cursor(0, 0);
  }
  void TearDown() override {
    if (every_key_read_) { EXPECT_EQ(platform::scripted_keys_left(), 0u) << "keys left unread"; }
    platform::clear_scripted_keys();
    platform::on_key_wait(nullptr);
  }

  static std::string text_at(int row, int column, int length) {
    return screen_test::text_at(row, column, length);
  }
  static int attr_at(int row, int column) { return screen_test::attr_at(row, column); }
  static uint8_t char_at(int row, int column) { return screen_test::char_at(row, column); }
  static void fill_pattern() { screen_test::fill_pattern(); }
  static std::string page() { return screen_test::page(); }
  static int beeps() { return platform::tone_count(); }

 private:
  int blank_;
  bool every_key_read_;
};

// The widget tests: a page cleared in light grey on black, and every scripted key read.
class WidgetTest : public ScreenTest {
 protected:
  WidgetTest() : ScreenTest(0x07, true) {}
};
