#include <cstdlib>
#include <string>

#include "client/app/main_screen.h"
#include "client/app/on_interrupt.h"
#include "client/state/attributes.h"
#include "tests/client/client_screen_fixture.h"

namespace {

using OnInterruptTest = ClientScreenTest;

// Runs as the program ends: the page it leaves must show the notice over the screen that the
// open window covered. Any other ending status tells the test what was wrong.
void check_final_page() {
  std::string notice, title;
  for (int column = 33; column < 48; ++column) notice += static_cast<char>(read_cell(24, column) & 0xFF);
  for (int column = 33; column < 45; ++column) title += static_cast<char>(read_cell(0, column) & 0xFF);
  if (notice != "KORVEL INTERUPT") std::_Exit(1);
  if ((read_cell(24, 33) >> 8) != attr_title) std::_Exit(2);
  if (title != "KORVEL 1.6.4" || saved_region_count() != 0) std::_Exit(3);
}

TEST_F(OnInterruptTest, NoticeStandsOverTheScreenPutBack) {
  struct Case {
    const char* what;
    int top, left, bottom, right;
  };
  const Case cases[] = {
      {"a pull-down's region", 2, 2, 8, 17},
      {"a window saved over the whole screen", 0, 0, 24, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          draw_main_screen();
          save_region(c.top, c.left, c.bottom, c.right);
          clear_area(c.top, c.left, c.bottom, c.right, attr_field);
          std::atexit(check_final_page);
          on_interrupt();
        },
        ::testing::ExitedWithCode(255), "");
  }
}

}  // namespace
