// A mail host that answers slowly: after two seconds of one network read, row 24 says what
// the client waits for and how to give up; when the read returns, the progress text that
// was there comes back.
#pragma once

// Puts the hint in place for every network read of the client.
void install_waiting_hint();

// The two halves, called by the network software around a read that waits long.
void show_waiting_hint();
void take_back_waiting_hint();
