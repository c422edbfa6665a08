// The message data after the server has taken DATA: the subject line, the text of the
// message file (or of its uuencoded form for a binary send), the signature and the end of
// the data; then the server's final reply.
#pragma once

// Each flag is 'y' or 'n'. 0 when the server confirmed the message with "250", -1 when it
// did not, -2 when the body ended before the end of the data was sent (the file could not be
// read, a write failed): the server is then still reading message text. Every failure is
// shown before the return.
int send_message_body(char forward, char reply, char signature, char carbon_copy);
