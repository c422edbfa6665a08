// The main screen's status line.
#include <cstring>
#include <string>

#include "client/app/main_screen.h"
#include "client/state/profile.h"
#include "tests/client/client_screen_fixture.h"

namespace {

using MainScreen = ClientScreenTest;

// Longer values than the form shows keep the screen's positions: the status line's items
// are written in their order, each over what runs into it, and nothing passes column 79.
TEST_F(MainScreen, ThirtyEightCharacterSystemOnTheStatusLine) {
  const std::string host = "a-very-long-host-name.mail.example.org";
  ASSERT_EQ(host.size(), 38u);
  std::strcpy(profile.system, host.c_str());
  std::strcpy(profile.user_id, "ann");
  draw_main_screen();
  EXPECT_EQ(text_at(23, 22, 58),
            "System: " + host.substr(0, 12) + "User: ann" + host.substr(21) + std::string(12, ' '));
}

}  // namespace
