// The fetch of one message into "korvel.rec" over pop, and what the other actions take out
// of its first lines: the sender to reply to, the subject and a binary file's name.
#pragma once

// READ n, RETR, the message text as it arrives, ACKS (the message stays in the mailbox).
// Non-zero on success, 0 on failure (already shown); after a failure "korvel.rec" may hold
// part of the message and must not be used.
int fetch_message(int number);

// Reads the first 99 lines of "korvel.rec" into reply_address, reply_subject and
// binary_name; a "begin 644" line turns last_key into Decode unless it is Forward.
void extract_headers();

// The length a READ reply announces: '=' and at least one digit, the digits fitting 32 bits.
// False for any other reply.
bool read_length(const char* reply, int& length);
