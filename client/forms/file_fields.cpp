/*
 * Keeps a fallback copy beside each file-name field. ask_file_name saves the field and lets the
 * user edit it; pick_if_asked then accepts the text or replaces it with a picked path. Accepted
 * values become the new fallback, and a failed pick copies the old one back.
 */
#include "client/forms/file_fields.h"

#include <cstring>

#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "winlib/input_field.h"
#include "winlib/pick_file.h"
#include "winlib/screen.h"

namespace {

constexpr int field_bytes = FileFields::size + 1;

// What each of the three fields held before its prompt changed it.
struct Before {
  char* field;
  char text[field_bytes];
};
Before before[] = {{file_fields.mail_path, "korvel.snd"},
                   {file_fields.list_path, "korvel.lst"},
                   {file_fields.mailbox_path, "korvel.box"}};

// Matches by address, not by text, so a buffer outside file_fields gives nullptr: remember then
// does nothing and put_back empties the buffer.
Before* before_of(const char* field) {
  for (Before& entry : before)
    if (entry.field == field) return &entry;
  return nullptr;
}

void remember(const char* field) {
  if (Before* entry = before_of(field)) std::memcpy(entry->text, field, field_bytes);
}

void put_back(char* field) {
  if (Before* entry = before_of(field)) std::memcpy(field, entry->text, field_bytes);
  else field[0] = '\0';
}

}  // namespace

int pick_if_asked(char* field) {
  if (field[0] != '?') {
    // Text starting with '?' does not get here, so it cannot become the fallback.
    remember(field);
    return 0;
  }
  for (int column = 0; column < 80; ++column) put_cell(' ', 24, column, attr_black);
  char directory[FileFields::size + 1] = "";
  char name[12 + 1] = "";
  if (pick_file(5, 20, 12, directory, name) == pick_file_cancelled) {
    put_back(field);
    return -1;
  }
  const std::size_t directory_length = strnlen(directory, sizeof directory);
  const std::size_t name_length = strnlen(name, sizeof name - 1);
  // The root of a drive ("C:\") already ends in its backslash.
  const std::size_t separator = directory_length == 3 ? 0 : 1;
  // With a 12-character name, a 27-character directory gives 27 + 1 + 12 = 40 and fits; one of 28
  // gives 41 and is refused.
  if (directory_length == 0 || name_length == 0 ||
      directory_length + separator + name_length > static_cast<std::size_t>(FileFields::size)) {
    put_back(field);
    set_message("The picked path is longer than %d characters,", FileFields::size);
    press_any_key();
    return -1;
  }
  // The check above leaves at most 40 characters, which with the zero fill these 41 bytes exactly.
  char joined[field_bytes];
  std::memcpy(joined, directory, directory_length);
  if (separator) joined[directory_length] = '\\';
  std::memcpy(joined + directory_length + separator, name, name_length);
  joined[directory_length + separator + name_length] = '\0';
  std::memcpy(field, joined, directory_length + separator + name_length + 1);
  remember(field);
  return 0;
}

Result ask_file_name(char* field, int width, int row, int column) {
  // Saved before the edit, because afterwards the field may already hold the '?' answer.
  remember(field);
  if (input_field(field, width, row, column, attr_field, 0) == input_cancelled) return Result::cancelled;
  return pick_if_asked(field) == 0 ? Result::done : Result::failed;
}
