// Set-up for tests of the client's screens: the window library's screen fixture with an empty
// profile, and a noise fill that shows what a screen leaves untouched.
#pragma once
#include <cstring>

#include "client/state/profile.h"
#include "tests/support/screen_fixture.h"

class ClientScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::memset(&profile, 0, sizeof profile);
  }
  static void fill_screen_with_noise() {
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column) put_cell('#', row, column, 0x5A);
  }
  // True when every cell of the run has the attribute.
  static bool all_attr(int row, int column, int length, int attribute) {
    for (int i = 0; i < length; ++i)
      if (attr_at(row, column + i) != attribute) return false;
    return true;
  }
};
