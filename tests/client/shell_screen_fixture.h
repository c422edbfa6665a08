// Set-up for tests of the client's screens: a fresh window library on display memory, an
// empty scripted keyboard, instant delays and helpers to read the screen.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/shell/profile.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "winlib/screen.h"

class ShellScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KVHOST_TIME_SCALE", "0", 1);
    setenv("KVHOST_QUIET", "1", 1);
    init_screen();
    clear_screen(0x00);
    platform::clear_scripted_keys();
    platform::reset_tone_count();
    std::memset(&profile, 0, sizeof profile);
  }
  void TearDown() override {
    platform::clear_scripted_keys();
    platform::on_key_wait(nullptr);
  }
  static void fill_screen_with_noise() {
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column) put_cell('#', row, column, 0x5A);
  }
  static std::string text_at(int row, int column, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(read_cell(row, column + i) & 0xFF);
    return text;
  }
  static int attr_at(int row, int column) { return read_cell(row, column) >> 8; }
  // True when every cell of the run has the attribute.
  static bool all_attr(int row, int column, int length, int attribute) {
    for (int i = 0; i < length; ++i)
      if (attr_at(row, column + i) != attribute) return false;
    return true;
  }
};
