// The three file-name fields: each prompt offers the last answer as its default, and an
// answer of '?' opens the directory picker (pick_if_asked).
#pragma once

#include "client/state/result.h"

struct FileFields {
  static constexpr int size = 40;
  char mail_path[size + 1] = "korvel.snd";     // Edit Mail, Attach File, the file to send
  char list_path[size + 1] = "korvel.lst";     // Maillist Edit, Mail Many
  char mailbox_path[size + 1] = "korvel.box";  // View DOS File, the file to attach, Save
};

inline FileFields file_fields{};

// When the field begins with '?', lets the user pick a file and puts the joined directory
// and name into the field ("C:\" and "MAIL.TXT" give "C:\MAIL.TXT"). 0 when the field holds
// a usable answer, -1 when the picker was left with Escape or the picked path does not fit
// the field's 40 characters (then reported). On -1 the field gets back the value it had
// before its prompt, so the typed "?..." is never taken for a file name.
// For one of the three fields of file_fields, "before its prompt" is what the field held
// when ask_file_name last asked for it, else the last answer pick_if_asked accepted (or the
// initial text); any other buffer is emptied on -1.
int pick_if_asked(char* field);

// The usual prompt of a file-name field, whose question is already on row 24: the input
// field (width, row, column, attr_field) over the field's last answer, then pick_if_asked.
// done with a usable answer in the field; cancelled after Escape in the input field (the
// field is unchanged); failed when the picker gave no usable name, left with Escape or its
// answer refused (the field as before; a refusal has been reported).
Result ask_file_name(char* field, int width, int row, int column);
