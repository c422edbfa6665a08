/*
 * Asks for the mail password on row 24 and proves it with a login. verify_password asks only when
 * none is set, then opens a vesk session and closes it again at once. A password that is set
 * counts as already checked, so both Escape and a failed login have to clear it.
 */
#include "client/forms/password.h"

#include <cstring>

#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/switches.h"
#include "winlib/input_field.h"
#include "winlib/screen.h"

namespace {

void blank_row_24() {
  for (int column = 0; column < 80; ++column) put_cell(' ', 24, column, attr_normal);
}

// The question on row 24 at its column, the host name in it.
void show_question(const char* format, int column) {
  blank_row_24();
  set_message(format, profile.system);
  put_text(message_line.text, 24, column, attr_normal);
}

}  // namespace

void clear_password() {
  // Through a volatile pointer, so that the clearing is never dropped as a dead store.
  volatile char* storage = profile.password;
  for (std::size_t k = 0; k < sizeof profile.password; ++k) storage[k] = '\0';
}

int ask_password() {
  show_question("Please enter your <%s> password:", 14);
  for (;;) {
    const int length = input_field(profile.password, Profile::password_length, 24, 58, attr_normal, 1);
    if (length >= 3) {
      set_message("Checking password... ");
      show_status();
      return 0;
    }
    // Cleared before the Escape test, so neither a cancelled nor a too short entry stays behind to
    // pass for a checked password.
    clear_password();
    if (length == input_cancelled) return -1;
    set_message("Password must be 3 to 8 characters in length,");
    press_any_key();
    show_question("Please reenter your <%s> password:", 12);
  }
}

int verify_password() {
  if (text_is_set(profile.password)) return 0;
  if (ask_password() != 0) return -1;
  // While this is 'y', login_exchange accepts an empty mailbox; otherwise a count of 0 would fail
  // a correct password.
  switches.checking_password = 'y';
  const bool logged_in = connect_service("vesk") == 0;
  if (logged_in) close_session();
  switches.checking_password = 'n';
  if (logged_in) return 0;
  clear_password();
  return -1;
}
