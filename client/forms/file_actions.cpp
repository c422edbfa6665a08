#include "client/forms/file_actions.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "client/forms/file_fields.h"
#include "client/forms/user_programs.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "winlib/browse_file.h"
#include "winlib/input_field.h"
#include "winlib/screen.h"

namespace {

using platform::DosFile;
using platform::FileKind;
using platform::FileMode;

constexpr char work_file[] = "korvel_.tmp";
constexpr int read_size = 511;

void prompt(const char* text, int column) {
  for (int c = 0; c < 80; ++c) put_cell(' ', 24, c, attr_normal);
  put_text(text, 24, column, attr_normal);
}

void report(const char* format, const char* name) {
  set_message(format, name);
  press_any_key();
}

// Opened for writing with creation and without truncation: an existing file keeps its text.
// A file that cannot be made is left to the editor to complain about.
void create_if_missing(const char* name) {
  DosFile file;
  if (file.open(name, FileMode::append, FileKind::text)) file.close();
}

// True when the DOS path names the work file itself (in any spelling of it): writing the
// work file would then empty the very file that is to be read.
bool is_work_file(const char* name) {
  std::string work, other;
  if (!platform::resolve_path(work_file, work) || !platform::resolve_path(name, other)) return false;
  std::error_code error;
  return std::filesystem::equivalent(work, other, error);
}

// Opens a file to be read for the attachment; false (reported) when it cannot be.
bool open_for_attaching(DosFile& file, const char* name) {
  if (!is_work_file(name) && file.open(name, FileMode::read, FileKind::text)) return true;
  report("Could not open the '%s' file,", name);
  return false;
}

// The text of a file, by its count of characters, so that a zero byte loses nothing.
bool copy_text(DosFile& from, DosFile& to) {
  char buffer[read_size];
  for (;;) {
    const std::size_t count = from.read(buffer, sizeof buffer);
    if (count == 0) return !from.error();
    if (to.write(buffer, count) != count) return false;
  }
}

bool write_attachment(DosFile& message, DosFile& attachment) {
  DosFile work;
  if (!work.open(work_file, FileMode::write, FileKind::text)) return false;
  const std::string dashes(80, '-');
  bool written = copy_text(message, work) &&
                 work.put_text("\n\nATTACHMENT FOLLOWS BELOW THE NEXT LINE...\n") && work.put_text(dashes) &&
                 work.put_text("\n\n") && copy_text(attachment, work);
  return work.close() && written;
}

}  // namespace

int edit_mailing_list() {
  prompt("ENTER '?' OR MAILING LIST PATH-FILENAME:", 1);
  const Result answer = ask_file_name(file_fields.list_path, 30, 24, 43);
  if (answer == Result::cancelled) return 0;
  if (answer != Result::done) return -1;
  create_if_missing(file_fields.list_path);
  set_message("Enter each user alias on a seperate line.  Press any key to begin edit... ");
  show_status();
  set_cursor(25, 0);
  get_key();
  run_editor(file_fields.list_path);
  return 0;
}

int view_dos_file() {
  for (;;) {
    prompt("ENTER '?' OR PATH-FILENAME:", 11);
    if (ask_file_name(file_fields.mailbox_path, 35, 24, 40) != Result::done) return -1;
    if (platform::file_exists(file_fields.mailbox_path)) break;
    report("Could not open the '%s' file,", file_fields.mailbox_path);
  }
  set_cursor(25, 0);
  if (viewer_is_set()) return run_viewer(file_fields.mailbox_path);
  const int result = browse_file(3, 0, 22, 79, file_fields.mailbox_path);
  if (result == browse_no_file) report("Could not open the '%s' file,", file_fields.mailbox_path);
  else if (result == browse_no_memory) {
    char headline[MessageLine::size];
    std::snprintf(headline, sizeof headline, "Not enough memory to show the '%s' file,", file_fields.mailbox_path);
    report_on_two_rows(headline, "It is too large for the browser,");
  }
  return result;
}

int edit_mail() {
  prompt("ENTER '?' OR PATH-FILENAME TO EDIT:", 3);
  const Result answer = ask_file_name(file_fields.mail_path, 35, 24, 40);
  if (answer == Result::cancelled) return 0;
  if (answer != Result::done) return -1;
  if (platform::file_exists(file_fields.mail_path)) {
    prompt("CLEAR THIS FILE BEFORE EDITING (Y/N)?", 4);
    std::strcpy(message_line.text, "n");
    if (input_field(message_line.text, 1, 24, 43, attr_normal, 0) == input_cancelled) return -1;
    if (message_line.text[0] == 'Y' || message_line.text[0] == 'y')
      platform::delete_file(file_fields.mail_path);
  }
  create_if_missing(file_fields.mail_path);
  run_editor(file_fields.mail_path);
  return 0;
}

int attach_file() {
  DosFile message, attachment;
  do {
    prompt("ENTER '?' OR PATH-FILENAME TO EDIT:", 4);
    if (ask_file_name(file_fields.mail_path, 35, 24, 41) != Result::done) return -1;
  } while (!open_for_attaching(message, file_fields.mail_path));
  do {
    prompt("ENTER '?' OR PATH-FILENAME TO ATTACH:", 1);
    if (ask_file_name(file_fields.mailbox_path, 35, 24, 40) != Result::done) return -1;
  } while (!open_for_attaching(attachment, file_fields.mailbox_path));

  set_cursor(0, 0);
  set_message("Attaching the file, please wait... ");
  show_status();
  const bool written = write_attachment(message, attachment);
  message.close();
  attachment.close();
  // The work file takes the message file's place in one step, so the message is never lost.
  if (!written || !platform::replace_file(work_file, file_fields.mail_path)) {
    platform::delete_file(work_file);
    report("Could not write the '%s' file,", work_file);
    return -1;
  }
  set_message("File '%s' was attached to '%s'... ", file_fields.mailbox_path, file_fields.mail_path);
  show_status();
  delay_ticks(20);
  return 0;
}
