// The user profile: seven program-wide texts, each with room for its terminator. The
// password lives in memory only and is never written to a file. A text counts as empty when
// its first character is a zero byte or a blank.
#pragma once

struct Profile {
  // A line of "korvel.pro" gives at most 38 characters, whatever the form shows of it, so
  // every field read from the file has room for that much.
  static constexpr int value_size = 38 + 1;
  static constexpr int password_length = 8;

  char system[value_size];             // the mail host: a host name or a dotted address (form: 10)
  char user_id[value_size];            // the sign-on on the mail host (form: 10)
  char first_name[value_size];         // (form: 15)
  char last_name[value_size];          // (form: 15)
  char editor[value_size];             // command that starts the editor; empty: "kwi" (form: 25)
  char viewer[value_size];             // command that starts the viewer; empty: the browser (form: 25)
  char password[password_length + 2];  // eight characters, the terminator and one spare
};

inline Profile profile{};

// True when a profile text counts as set: its first character is neither a zero byte nor a blank.
inline bool text_is_set(const char* text) { return text[0] != '\0' && text[0] != ' '; }
