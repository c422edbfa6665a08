// The three file-name fields: each prompt offers the last answer as its default, and an
// answer of '?' opens the directory picker (pick_if_asked).
#pragma once

struct FileFields {
  static constexpr int size = 40;
  char mail_path[size + 1] = "korvel.snd";     // Edit Mail, Attach File, the file to send
  char list_path[size + 1] = "korvel.lst";     // Maillist Edit, Mail Many
  char mailbox_path[size + 1] = "korvel.box";  // View DOS File, the file to attach, Save
};

inline FileFields file_fields{};

// When the field begins with '?', lets the user pick a file and puts the joined directory
// and name into the field. 0 when the field holds a usable answer, -1 when the picker was
// left with Escape or the picked path does not fit the field (then reported, and the field
// keeps the value it had before the prompt).
int pick_if_asked(char* field);
