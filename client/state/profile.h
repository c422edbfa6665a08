// The user profile: seven program-wide texts, each with room for its terminator. The
// password lives in memory only and is never written to a file. A text counts as empty when
// its first character is a zero byte or a blank.
#pragma once

struct Profile {
  char system[10 + 1];      // the mail host: a host name or a dotted address
  char user_id[10 + 1];     // the sign-on on the mail host
  char first_name[15 + 1];
  char last_name[15 + 1];
  char editor[25 + 1];
  char viewer[25 + 1];
  char password[8 + 1];
};

inline Profile profile{};
