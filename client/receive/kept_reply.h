// A reply the mail host never took: its text lives only in "korvel.rec", which the next
// fetch overwrites, so it is appended to "korvel.dlt" for the user to take up again.
#pragma once

// Appends the reply draft in "korvel.rec" to "korvel.dlt" after a separator line naming the
// date and the address, and tells the user where it went (or that it could not be kept).
void keep_unsent_reply(const char* address);
