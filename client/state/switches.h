// The global switches: choices that one part of the client hands to another for the whole
// run. The two-valued ones hold 'y' or 'n'.
#pragma once
#include <cstdint>

struct Switches {
  char binary_send = 'n';        // the Send menu chose Binary Send
  char mail_many = 'n';          // recipients come from a mailing-list file
  char checking_password = 'n';  // a password check is logging in: no messages is no error
  int32_t message_count = 0;     // messages waiting, as the mailbox login reported
};

extern Switches switches;
