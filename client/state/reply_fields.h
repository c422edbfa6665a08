// What the receive screen hands to a send, and what a send leaves for the next one: the
// "MAIL TO:" and "SUBJECT:" texts and the key that chose a forward or a reply. They belong
// to the receive state, but send_mail reads them too, so they live on the floor both stand on.
#pragma once

struct ReplyFields {
  char reply_address[64 + 1];  // the "MAIL TO:" text; the sender of a fetched message
  char reply_subject[59 + 1];  // the "SUBJECT:" text; a fetched subject fills at most 40
  int last_key = 0;            // the receive screen's last action key (F8 forward, F9 reply)
};

inline ReplyFields reply_fields{};
