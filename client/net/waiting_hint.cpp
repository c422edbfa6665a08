#include "client/net/waiting_hint.h"

#include <cstdint>
#include <cstring>

#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "platform/dos/terminal_hooks.h"
#include "platform/net/net.h"
#include "winlib/screen.h"

namespace {

constexpr int hint_after_ms = 2000;

// Row 24 and the message line as they were before the hint.
struct Before {
  uint16_t cells[80];
  char text[MessageLine::size];
  bool shown = false;
} before;

}  // namespace

void show_waiting_hint() {
  for (int column = 0; column < 80; ++column) before.cells[column] = read_cell(24, column);
  std::memcpy(before.text, message_line.text, sizeof before.text);
  before.shown = true;
  set_message("Still waiting for <%s>, Ctrl-C ends KORVEL...", profile.system);
  show_status();
}

void take_back_waiting_hint() {
  if (!before.shown) return;
  before.shown = false;
  for (int column = 0; column < 80; ++column)
    put_cell(static_cast<uint8_t>(before.cells[column] & 0xFF), 24, column, before.cells[column] >> 8);
  std::memcpy(message_line.text, before.text, sizeof before.text);
  // The terminal shows the hint until its next update, which comes only with the next wait:
  // a step that follows without one would leave "Still waiting" up while nothing waits.
  platform::terminal_hook::flush();
}

void install_waiting_hint() {
  platform::net_set_long_read_notice({hint_after_ms, show_waiting_hint, take_back_waiting_hint});
}
