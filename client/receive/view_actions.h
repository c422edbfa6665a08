// The receive screen's actions that show a message or put it on paper or disk: View (F2,
// ENTER), Mfilter (F7), Print* (F3) and Save* (F4). The list has fetched the highlighted
// message into "korvel.rec" before View, Mfilter, and Print* and Save* without tags.
// Each returns 0 to leave the receive screen and non-zero to go on with the list.
#pragma once

int view_message();
int filter_message();
int print_messages();
int save_messages();

// The announced length beyond which the built-in browser refuses a message.
constexpr long browse_limit = 100000;
