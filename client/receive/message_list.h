// The list loop of the receive screen: the highlight, the keys, the fetch before an action
// that needs the message text, and the dispatch to the actions.
#pragma once
#include <cstdint>

// Non-zero when the session is to start again, 0 to leave the receive screen.
int run_message_list();

// A movement key (Home, Up, PgUp, End, Down, PgDn by scan code); 0 when the window could not
// be reloaded.
int navigate(uint16_t key);
