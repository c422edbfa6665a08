// The receive screen's actions that change the mailbox or lead out of the list: Delete*
// (F6), Forward (F8), Reply (F9) and Decode (a fetched message carrying a binary file).
// Each returns 0 to leave the receive screen and non-zero to go on; after Delete*, Forward
// and Reply a non-zero result starts the session again.
#pragma once

int delete_messages();
int forward_message();
int reply_message();
int decode_binary();
