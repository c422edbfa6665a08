// Shared by the widget tests: a known screen in display memory, the scripted keyboard, the
// beep counter, and a scratch directory that the test may make current.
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

namespace widget_test {

using Page = std::vector<uint8_t>;

// Waits and tones take no time and make no sound under test.
inline void quiet_host() {
  setenv("KVHOST_TIME_SCALE", "0", 1);
  setenv("KVHOST_QUIET", "1", 1);
}

// A screen where every cell differs from its neighbours, so that anything left behind or
// restored to the wrong place shows.
inline void fill_pattern() {
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column)
      put_cell(static_cast<uint8_t>('!' + (row * 7 + column) % 90), row, column, 0x07 + (row % 7) * 0x10);
}

inline Page visible_page() {
  const uint8_t* memory = platform::display_memory();
  return Page(memory, memory + platform::visible_page_bytes);
}

inline uint8_t char_at(int row, int column) { return static_cast<uint8_t>(read_cell(row, column) & 0xFF); }
inline int attr_at(int row, int column) { return read_cell(row, column) >> 8; }

// The characters of a row from a column on (count of them).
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

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quiet_host();
    init_screen();
    clear_screen(0x07);
    platform::clear_scripted_keys();
    platform::reset_tone_count();
  }
  void TearDown() override {
    EXPECT_EQ(platform::scripted_keys_left(), 0u) << "keys left unread";
    platform::clear_scripted_keys();
  }
  static int beeps() { return platform::tone_count(); }
};

}  // namespace widget_test
