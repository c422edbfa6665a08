// The user's password for the mail host: asked for on row 24, checked once per run by a login
// to vesk, kept in profile.password only (never in a file, a log or a command line).
#pragma once

// Asks for the password (hidden, 3 to 8 characters). 0 with the password set, -1 after Escape
// (the password is then cleared).
int ask_password();

// 0 at once when a password is set; otherwise asks for it and checks it with a vesk login.
// -1 when the check failed (already reported; the password is then cleared).
int verify_password();

// Sets every byte of the password's storage to zero.
void clear_password();
