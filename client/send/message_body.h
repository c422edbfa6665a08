// The message data after the server has taken DATA: the subject line, the text of the
// message file (or of its uuencoded form for a binary send), the signature and the end of
// the data; then the server's final reply.
#pragma once

#include "client/state/result.h"

// What the user chose for one send, each 'y' or 'n'.
struct SendChoices {
  char forward = 'n';
  char reply = 'n';
  char signature = 'n';
  char carbon_copy = 'n';
};

// done when the server confirmed the message with "250", failed when it did not,
// failed_in_data when the body ended before the end of the data was sent (the file could not
// be read, a write failed). Every failure is shown before the return.
Result send_message_body(const SendChoices& choices);
