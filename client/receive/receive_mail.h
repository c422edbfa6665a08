// The Receive entry of the main bar: the mailbox session and the receive screen.
#pragma once

// Runs receive sessions while they ask to be started again; clears reply_address when the
// receive screen is left. Always 0.
int receive_mail();

// One session: the password, the pop login that proves it, the vesk listing into
// "korvel.hdr", then the list. Non-zero when the session is to start again.
int receive_session();
