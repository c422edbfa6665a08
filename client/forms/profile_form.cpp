#include "client/forms/profile_form.h"

#include <cstring>

#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "winlib/browse_file.h"
#include "winlib/input_field.h"
#include "winlib/screen.h"

namespace {

constexpr char profile_file[] = "korvel.pro";
// Written beside the profile and put in its place in one step, so that a failed write never
// leaves a cut profile behind.
constexpr char fresh_profile_file[] = "korvel_.pro";

// The six fields in the order of the file.
char* const file_order[] = {profile.system,    profile.user_id, profile.first_name,
                            profile.last_name, profile.editor,  profile.viewer};

struct FormField {
  char* text;
  int width;
  const char* label;
  int row, label_column;
  const char* help;
  int help_column;
};

const FormField form[] = {
    {profile.first_name, 15, "FIRST NAME:  ", 10, 25, "This is your first name (ie: John or Jane)...", 16},
    {profile.last_name, 15, "LAST NAME:  ", 11, 26, "This is your last name (ie: Doe)...", 21},
    {profile.user_id, 10, "USER ID:  ", 12, 28, "This is your Host System signon (ie: doe1234)...", 15},
    {profile.system, 10, "SYSTEM:  ", 13, 29, "This is your Host System mail server (ie: mail.org)...", 13},
    {profile.editor, 25, "EDITOR:  ", 14, 29, "This is the KORVEL editor (blank uses KWI)...", 16},
    {profile.viewer, 25, "VIEWER:  ", 15, 29, "This is the Mail viewer (blank uses Zepview)...", 15},
};
constexpr int field_column = 38;

void blank_row_24() {
  for (int column = 0; column < 80; ++column) put_cell(' ', 24, column, attr_field);
}

// A line of the file: at most 39 characters, of which the last (normally the line feed) is
// dropped. A longer line goes on as the next field.
void read_field(platform::DosFile& file, char* field) {
  char line[Profile::value_size + 1];
  field[0] = '\0';
  if (file.get_line(line, sizeof line) == nullptr) return;
  std::size_t length = std::strlen(line);
  if (length > 0) line[length - 1] = '\0';
  std::memcpy(field, line, length);
}

bool write_fresh_profile() {
  platform::DosFile file;
  if (!file.open(fresh_profile_file, platform::FileMode::write, platform::FileKind::text)) return false;
  bool written = true;
  for (const char* field : file_order) written = written && file.put_text(field) && file.put_text("\n");
  return file.close() && written;
}

// Writes the profile file; a failure is reported, and the old file is kept as it was.
void save_profile() {
  if (write_fresh_profile() && platform::replace_file(fresh_profile_file, profile_file)) return;
  platform::delete_file(fresh_profile_file);
  set_message("Could not write the '%s' file,", profile_file);
  press_any_key();
}

}  // namespace

int load_profile() {
  platform::DosFile file;
  if (file.open(profile_file, platform::FileMode::read, platform::FileKind::text)) {
    for (char* field : file_order) read_field(file, field);
    file.close();
    return 0;
  }
  browse_file(3, 1, 22, 78, "kv_mail.hlp");
  browse_file(3, 1, 22, 78, "kv_main.hlp");
  for (int row = 6; row <= 7; ++row)
    for (int column = 13; column <= 63; ++column) put_cell(' ', row, column, attr_field);
  put_text("To use the KORVEL electronic mail system you", 6, 17, attr_field);
  put_text("must enter the correct following information:", 7, 17, attr_field);
  return edit_profile() == 0 ? 0 : -1;
}

int edit_profile() {
  for (;;) {
    draw_box(8, 13, 17, 63, attr_field, 0);
    clear_area(9, 14, 16, 62, attr_field);
    for (const FormField& field : form) put_text(field.label, field.row, field.label_column, attr_field);
    for (const FormField& field : form) {
      blank_row_24();
      put_text(field.help, 24, field.help_column, attr_field);
      if (input_field(field.text, field.width, field.row, field_column, attr_normal, 0) == input_cancelled)
        return -1;
    }
    blank_row_24();
    put_text("IS EVERYTHING CORRECT (Y/N)?", 24, 25, attr_field);
    std::strcpy(message_line.text, "y");
    if (input_field(message_line.text, 1, 24, 55, attr_normal, 0) == input_cancelled) return -1;
    if (message_line.text[0] == 'Y' || message_line.text[0] == 'y') break;
  }
  save_profile();
  return 0;
}
