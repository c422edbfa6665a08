// Shared set-up for window library tests: a fresh black screen in display memory, an empty
// scripted keyboard, instant delays, no bell, and helpers to read what the screen shows.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console/display.h"
#include "platform/console/keyboard.h"
#include "platform/console/speaker.h"
#include "winlib/screen.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KVHOST_TIME_SCALE", "0", 1);
    setenv("KVHOST_QUIET", "1", 1);
    init_screen();
    clear_screen(0x00);
    while (saved_region_count() > 0) restore_region();
    platform::clear_scripted_keys();
    platform::reset_tone_count();
    set_cursor(0, 0);
  }
  void TearDown() override {
    platform::clear_scripted_keys();
    platform::on_key_wait(nullptr);
  }

  // The characters of `length` cells from (row, column).
  static std::string text_at(int row, int column, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(read_cell(row, column + i) & 0xFF);
    return text;
  }
  static int attr_at(int row, int column) { return read_cell(row, column) >> 8; }
  static uint8_t char_at(int row, int column) { return static_cast<uint8_t>(read_cell(row, column) & 0xFF); }

  // Fills the page with a pattern no operation writes, so that any change shows.
  static void fill_pattern() {
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column)
        put_cell(static_cast<uint8_t>('A' + (row + column) % 26), row, column, 0x07 + (row % 7) * 0x10);
  }
  static std::string page() {
    const uint8_t* memory = platform::display_memory();
    return std::string(reinterpret_cast<const char*>(memory), platform::visible_page_bytes);
  }
};
