// The directory picker: the current directory in four columns, walked with Enter, and the
// system information window it opens on F2.
#include "winlib/pick_file.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/console/keyboard.h"
#include "platform/dos/dir_search.h"
#include "platform/dos/directory_anchor.h"
#include "platform/dos/disk_space.h"
#include "platform/dos/dos_path.h"
#include "winlib/figure_text.h"
#include "winlib/help_window.h"
#include "winlib/screen.h"

namespace {

constexpr int attr_window = 0x1F;
constexpr int attr_selected = 0x71;
constexpr int attr_heading = 0x1E;
constexpr int attr_memory_error = 0x4F;
constexpr int attr_help = 0x71;

constexpr int max_entries = 500;
constexpr int name_size = 13;       // 8.3 name and terminator
constexpr int directory_size = 41;  // what the caller's directory buffer holds
constexpr unsigned search_attributes = platform::dos_attr_directory;
constexpr uint32_t size_unknown = 0xFFFFFFFF;  // the search's mark for files of 4 GB and more

// Column offsets from the window's left column.
constexpr int name_offset = 1, size_offset = 14, date_offset = 24, time_offset = 33;
// Offset plus width gives the cell of the separator that follows: 1 + 12 = 13, 14 + 9 = 23, 24 + 8
// = 32. The last column ends at 33 + 7 = 40, the right border. The blanks, headings and joints
// below repeat these widths as literals and must change with them.
constexpr int name_width = 12, size_width = 9, date_width = 8, time_width = 7;

constexpr char picker_status[] =
    "DIRECTORIES:  F1=HELP  F2=SYSTEM INFO  ESC=EXIT                                 ";
static_assert(sizeof picker_status - 1 == 80);

constexpr const char* help_lines[] = {
    "------------------ HELP --------------------", "Note message bar at bottom of screen.       ",
    "ESC to EXIT the Directories window.         ", "F1 to get this help window.                 ",
    "F2 to get system information (memory, etc.).", "                                            ",
    "Press ENTER:                                ", "  on file you wish to select  or,           ",
    "  on SUB-DIR to move down a directory  or,  ", "  on UP--DIR to move up a directory.        ",
    "                                            ", "------- Press any key to EXIT HELP ---------",
};

// The picker state: one picker at a time.
struct PickerState {
  int top = 0, left = 0, rows = 0;
  // The first entry_count pointers own malloc blocks of name_size bytes. Size, date and time are
  // not kept; draw_entry looks them up again by name.
  char* entries[max_entries] = {};
  int entry_count = 0;
  int file_count = 0;
  int directory_count = 0;      // sub-directories listed, ".." not counted
  uint64_t directory_size = 0;  // 64 bits: a few large files overflow 32
  // The page on screen is the half-open range first_shown to end_shown. While a list is shown,
  // selected equals first_shown + highlight_row; code that changes one of them has to keep that
  // true, since the name and the row to paint come from separate fields.
  int first_shown = 0;
  int end_shown = 0;
  int selected = 0;
  int highlight_row = 0;
  // The starting directory itself: the way back needs no name that could be too long or
  // whose alias could have changed; its name is only the fallback.
  platform::DirectoryAnchor starting_anchor;
  std::string starting_directory;
  std::string shown_directory;
  bool window_saved = false;
  bool status_pushed = false;
};

PickerState picker;

int list_row(int row) { return picker.top + 2 + row; }

void release_entries() {
  for (int i = 0; i < picker.entry_count; ++i) {
    std::free(picker.entries[i]);
    picker.entries[i] = nullptr;
  }
  picker.entry_count = 0;
}

void lower_case(char* name) {
  for (; *name; ++name)
    if (*name >= 'A' && *name <= 'Z') *name = static_cast<char>(*name - 'A' + 'a');
}

void upper_case(char* name) {
  for (; *name; ++name)
    if (*name >= 'a' && *name <= 'z') *name = static_cast<char>(*name - 'a' + 'A');
}

bool is_directory(const platform::DosFindData& found) {
  return (found.attrib & platform::dos_attr_directory) != 0;
}

// A size equal to the mark is asked of the host file system; when that fails the mark itself,
// 4294967295, is returned and goes into the directory total.
uint64_t real_size(const platform::DosFindData& found) {
  if (found.size != size_unknown) return found.size;
  std::error_code error;
  const auto size = std::filesystem::file_size(found.host_path, error);
  return error ? found.size : static_cast<uint64_t>(size);
}

// The name column: name part in positions 0-7, extension in 9-11.
void format_name(const char* name, char out[name_width + 1]) {
  // Blanks go in first, so short parts need no padding: "readme.txt" becomes "readme", three
  // blanks and "txt". Position 8 stays blank as the gap.
  std::memset(out, ' ', name_width);
  out[name_width] = '\0';
  if (std::strcmp(name, "..") == 0) {
    out[0] = out[1] = '.';
    return;
  }
  const char* dot = std::strchr(name, '.');
  const size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  std::memcpy(out, name, std::min<size_t>(base, 8));
  if (dot) std::memcpy(out + 9, dot + 1, std::min<size_t>(std::strlen(dot + 1), 3));
}

void draw_name(int index, int row, int attribute) {
  char field[name_width + 1];
  format_name(picker.entries[index], field);
  put_text(field, list_row(row), picker.left + name_offset, attribute);
}

// An entry found again by its name. A search for ".." by that name finds nothing on this host,
// so a name the direct search misses is looked for in the whole listing.
bool look_up(const char* name, platform::DosFindData& found) {
  platform::DirSearch search;
  if (search.find_first(name, search_attributes, found)) return true;
  // The comparison ignores case because read_directory changed the case of the stored names. found
  // is overwritten at each step, so after a false return it does not describe the entry asked for.
  for (bool more = search.find_first("*.*", search_attributes, found); more; more = search.find_next(found))
    if (strcasecmp(found.name, name) == 0) return true;
  return false;
}

void draw_entry(int index, int row) {
  const int screen_row = list_row(row);
  // The name is drawn before the search, so an entry that has vanished since the listing keeps its
  // name beside blank columns.
  draw_name(index, row, attr_window);

  platform::DosFindData found;
  if (!look_up(picker.entries[index], found)) return;

  char text[32];
  if (is_directory(found)) {
    const char* word = std::strcmp(picker.entries[index], "..") == 0 ? "UP--DIR" : "SUB-DIR";
    std::snprintf(text, sizeof text, "%1c%7s%1c", 0x10, word, 0x11);
  } else {
    // Nine digits of bytes, or eight and the letter of a larger unit.
    const uint64_t size = real_size(found);
    // 999999999 is the largest number of nine digits; above it the figure is scaled to eight,
    // which leaves the ninth cell for the unit.
    const bool fits = size <= 999999999u;
    const ScaledFigure figure = scale_figure(size, fits ? size_width : size_width - 1);
    std::snprintf(text, sizeof text, "%*llu%s", fits ? size_width : size_width - 1,
                  static_cast<unsigned long long>(figure.value), figure.unit);
  }
  put_text(text, screen_row, picker.left + size_offset, attr_window);

  // Two digits of the year: a year from 2000 on in three would run into the separator.
  const unsigned year = (1980u + (found.date >> 9)) % 100u;
  const unsigned month = (found.date >> 5) & 0x0F;
  const unsigned day = found.date & 0x1F;
  std::snprintf(text, sizeof text, "%2u%1s%02u%1s%02u", month % 100u, "-", day, "-", year);
  put_text(text, screen_row, picker.left + date_offset, attr_window);

  // The time word has the hour in its top 5 bits and the minute in the next 6. Five bits can hold
  // up to 31, hence the remainder by 24. 0x6BC0 gives 13 and 30, shown as " 1:30pm"; hour 0 is
  // shown as 12 am.
  const unsigned hour = (found.time >> 11) % 24u;
  const unsigned minute = (found.time >> 5) & 0x3F;
  const unsigned clock_hour = hour % 12 == 0 ? 12 : hour % 12;
  std::snprintf(text, sizeof text, "%2u%1s%02u%cm", clock_hour, ":", minute % 100u, hour < 12 ? 'a' : 'p');
  put_text(text, screen_row, picker.left + time_offset, attr_window);
}

// Blanks the text between the separators and leaves those in place. Without it a page with fewer
// entries would keep rows of the one before.
void blank_rows() {
  for (int row = 0; row < picker.rows; ++row) {
    const int r = list_row(row);
    put_text("            ", r, picker.left + name_offset, attr_window);
    put_text("         ", r, picker.left + size_offset, attr_window);
    put_text("        ", r, picker.left + date_offset, attr_window);
    put_text("       ", r, picker.left + time_offset, attr_window);
  }
}

// Callers set selected and highlight_row for the new page first, because the last step paints the
// highlight from them. With an empty list the rows are blanked and nothing else changes.
void show_list_from(int index) {
  blank_rows();
  if (index >= picker.entry_count) return;
  picker.first_shown = index;
  int row = 0;
  for (; row < picker.rows && index + row < picker.entry_count; ++row) draw_entry(index + row, row);
  picker.end_shown = index + row;
  draw_name(picker.selected, picker.highlight_row, attr_selected);
}

// For moves inside the page on screen: selected shifts by as many rows as the highlight, so going
// from entry 7 on row 2 to row 3 gives entry 8. The old name is repainted before the fields
// change, because its position comes from them.
void move_highlight(int new_row) {
  draw_name(picker.selected, picker.highlight_row, attr_window);
  picker.selected += new_row - picker.highlight_row;
  picker.highlight_row = new_row;
  draw_name(picker.selected, picker.highlight_row, attr_selected);
}

// The title: the top border with its joints and the directory shown on it. A directory too
// long for the border shows its last part, so the corners stay whole.
void draw_title() {
  char border[42];
  int i = 0;
  border[i++] = static_cast<char>(0xDA);
  for (int widths : {12, 9, 8, 7}) {
    for (int k = 0; k < widths; ++k) border[i++] = static_cast<char>(0xC4);
    border[i++] = static_cast<char>(widths == 7 ? 0xBF : 0xC2);
  }
  border[i] = '\0';
  put_text(border, picker.top, picker.left, attr_window);

  constexpr size_t longest_title = 38;
  std::string title = picker.shown_directory;
  // A path of 50 characters becomes ".." and its last 36, 38 in all; it then starts at left + 2
  // and ends at left + 39, one short of the corner.
  if (title.size() > longest_title) title = ".." + title.substr(title.size() - (longest_title - 2));
  const int length = static_cast<int>(title.size());
  const int column = picker.left + std::max(1, (41 - length) / 2 + 1);
  put_text(title.c_str(), picker.top, column, attr_heading);
}

// Replaces the list with that of the current directory but draws the title alone; the caller
// follows with show_list_from(0). The old names are freed here, so a pointer taken from entries
// before the call is dead after it.
void read_directory() {
  picker.shown_directory = platform::current_directory();
  draw_title();
  release_entries();
  picker.file_count = picker.directory_count = 0;
  picker.directory_size = 0;
  picker.first_shown = picker.end_shown = picker.selected = picker.highlight_row = 0;

  platform::DirSearch search;
  platform::DosFindData found;
  bool more = search.find_first("*.*", search_attributes, found);
  // Past max_entries the listing stops, and what was not reached is missing from the counts and
  // the byte total too.
  while (more && picker.entry_count < max_entries) {
    if (std::strcmp(found.name, ".") != 0) {
      char* name = static_cast<char*>(std::malloc(name_size));
      if (!name) {
        put_text("error: out of memory", 24, 3, attr_memory_error);
        break;
      }
      std::strncpy(name, found.name, name_size - 1);
      name[name_size - 1] = '\0';
      if (is_directory(found)) {
        upper_case(name);
        if (std::strcmp(name, "..") != 0) ++picker.directory_count;
      } else {
        lower_case(name);
        ++picker.file_count;
        picker.directory_size += real_size(found);
      }
      picker.entries[picker.entry_count++] = name;
    }
    more = search.find_next(found);
  }
  // The case set above decides the order: in ASCII capitals come before small letters, so SUB goes
  // before autoexec.bat, and ".." goes before digits and letters. A file starting with a digit
  // still comes before a directory starting with a letter.
  std::sort(picker.entries, picker.entries + picker.entry_count,
            [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

void draw_frame() {
  const int top = picker.top, left = picker.left, bottom = top + picker.rows + 2;
  // This gives a plain top border; draw_title, called from read_directory, later writes the joints
  // and the directory over it.
  draw_box(top, left, bottom, left + 40, attr_window, 0);

  auto heading = [&](const char* text, int offset, bool line) {
    put_text(text, top + 1, left + offset, attr_heading);
    if (line) put_cell(0xB3, top + 1, left + offset + static_cast<int>(std::strlen(text)), attr_heading);
  };
  heading(" FILE NAME  ", name_offset, true);
  heading("  SIZE   ", size_offset, true);
  heading("  DATE  ", date_offset, true);
  heading(" TIME  ", time_offset, false);

  for (int row = 0; row < picker.rows; ++row) {
    for (int offset : {13, 23, 32}) put_cell(0xB3, list_row(row), left + offset, attr_window);
  }
  // 12 + 1 + 9 + 1 + 8 + 1 + 7 = 39 cells and the terminator, written from left + 1 so that the
  // corners of draw_box remain.
  char joints[40];
  int i = 0;
  for (int widths : {12, 9, 8, 7}) {
    for (int k = 0; k < widths; ++k) joints[i++] = static_cast<char>(0xC4);
    if (widths != 7) joints[i++] = static_cast<char>(0xC1);
  }
  joints[i] = '\0';
  put_text(joints, bottom, left + 1, attr_window);
}

void show_status() {
  // When the old row could not be copied the labels are left out too, since nothing could put the
  // row back.
  picker.status_pushed = push_status_row(picker_status) == 0;
  if (!picker.status_pushed) return;
  // The labels are painted again over their places in picker_status, so columns 14, 23 and 39 must
  // follow its text.
  put_text("DIRECTORIES:", 24, 0, attr_heading);
  put_text("F1", 24, 14, attr_heading);
  put_text("F2", 24, 23, attr_heading);
  put_text("ESC", 24, 39, attr_heading);
}

void show_help() { show_help_window(3, 15, 15, 60, help_lines); }

// Enter on the selected entry: true when it was a directory and the new one is listed.
bool enter_selected() {
  // The attempt to change directory decides how the entry is treated. The name passed belongs to
  // the list that read_directory then frees.
  if (!platform::change_directory(picker.entries[picker.selected])) return false;
  read_directory();
  show_list_from(0);
  return true;
}

// The first switch handles the keys that work in an empty directory; the second relies on selected
// being a valid index.
int run_keys() {
  for (;;) {
    const uint16_t key = get_key();
    const int count = picker.entry_count;
    switch (key) {
      case platform::keys::esc:
        return pick_file_cancelled;
      case platform::keys::f1:
        show_help();
        break;
      case platform::keys::f2:
        show_system_info();
        break;
      default:
        break;
    }
    if (count == 0) continue;  // nothing to move over or to pick
    switch (key) {
      case platform::keys::down:
        // end_shown - 1 is the lowest entry on screen. From there the page scrolls by one: with 10
        // rows and entry 9 at the bottom, entry 10 is selected and the page starts at 1, while
        // highlight_row stays 9.
        if (picker.selected != picker.end_shown - 1) {
          move_highlight(picker.highlight_row + 1);
        } else if (picker.selected < count - 1) {
          ++picker.selected;
          show_list_from(picker.selected - picker.rows + 1);
        }
        break;
      case platform::keys::up:
        if (picker.highlight_row != 0) {
          move_highlight(picker.highlight_row - 1);
        } else if (picker.selected > 0) {
          --picker.selected;
          show_list_from(picker.selected);
        }
        break;
      case platform::keys::page_down:
        if (picker.end_shown < count) {
          picker.selected = picker.end_shown;
          picker.highlight_row = 0;
          show_list_from(picker.selected);
        }
        break;
      case platform::keys::page_up:
        picker.selected = std::max(0, picker.first_shown - picker.rows);
        picker.highlight_row = 0;
        show_list_from(picker.selected);
        break;
      case platform::keys::home:
        picker.selected = picker.highlight_row = 0;
        show_list_from(0);
        break;
      case platform::keys::end: {
        // With 25 entries and 10 rows the page starts at 15 and the highlight is on row 9; with 4
        // entries it starts at 0 and the highlight is on row 3.
        const int first = std::max(0, count - picker.rows);
        picker.selected = count - 1;
        picker.highlight_row = picker.selected - first;
        show_list_from(first);
        break;
      }
      case platform::keys::enter:
        if (enter_selected()) break;
        // A file is picked only when its directory fits the caller's buffer.
        if (picker.shown_directory.size() < directory_size) return pick_file_chosen;
        // A directory of 40 characters and its terminator just fits in 41 bytes; with more the
        // loop goes on, so the user can move elsewhere or press Esc.
        put_text("error: directory name too long to pick from", 24, 3, attr_memory_error);
        beep();
        break;
      default:
        break;
    }
  }
}

}  // namespace

// directory must have room for 41 bytes and name for 13. Both are filled after Esc as well, so the
// result code alone tells whether a file was picked.
int pick_file(int top, int left, int rows, char* directory, char* name) {
  if (rows > 22) rows = 22;
  if (rows < 1) rows = 1;
  if (top < 0) top = 0;
  // Keeps the bottom border on the screen: with top 10 and 15 rows, 10 + 15 + 2 = 27 is past row
  // 24, so top becomes 22 - 15 = 7. rows is limited first, which keeps the result at 0 or more.
  if (top + rows + 2 > 24) top = 22 - rows;
  if (left > 39) left = 39;
  if (left < 0) left = 0;
  picker.top = top;
  picker.left = left;
  picker.rows = rows;
  picker.starting_directory = platform::current_directory();
  picker.starting_anchor.hold();

  // A window or status row that could not be saved is not put back on the way out either.
  picker.window_saved = save_region(top, left, top + rows + 2, left + 40) == 0;
  // Copied before the frame is drawn: when the bottom border falls on row 24, the copy would
  // otherwise contain it. Both copies hold the row as it was, so the order in which they go back
  // does not matter.
  show_status();
  set_cursor(25, 0);
  draw_frame();
  read_directory();
  picker.selected = picker.highlight_row = 0;
  show_list_from(0);

  const int result = run_keys();

  if (picker.entry_count > 0) {
    std::strncpy(name, picker.entries[picker.selected], name_size - 1);
    name[name_size - 1] = '\0';
  } else {
    name[0] = '\0';
  }
  release_entries();
  if (picker.window_saved) restore_region();
  if (picker.status_pushed) pop_status_row();
  if (picker.shown_directory.size() < directory_size) {
    std::memcpy(directory, picker.shown_directory.c_str(), picker.shown_directory.size() + 1);
  } else {
    directory[0] = '\0';
  }
  // The process goes back to where it started even after a pick, so the caller needs directory to
  // find the file called name.
  if (!picker.starting_anchor.return_to() && !picker.starting_directory.empty())
    platform::change_directory(picker.starting_directory);
  picker.starting_anchor.release();
  return result;
}

void show_system_info() {
  platform::DiskSpace disk;
  if (!platform::get_disk_space(disk)) disk = platform::DiskSpace{};
  platform::MemoryInfo memory;
  if (!platform::get_memory_info(memory)) memory = platform::MemoryInfo{};

  const int top = picker.top, left = picker.left;
  char line[64];
  // The padding puts the last digit in the same column as figure_line does: 16 + 2 + 5 + 5 = 28
  // cells here, 16 + 3 + 9 = 28 there.
  auto count_line = [&](int row, const char* label, int value) {
    std::snprintf(line, sizeof line, "%16s %1c     %5d", label, ':', value);
    put_text(line, row, left + 2, attr_help);
  };
  auto figure_line = [&](int row, const char* label, uint64_t value) {
    const ScaledFigure figure = scale_figure(value, 9);
    char unit_text[8];
    std::snprintf(unit_text, sizeof unit_text, "%sB", figure.unit);
    std::snprintf(line, sizeof line, "%16s %1c %9llu %5s", label, ':',
                  static_cast<unsigned long long>(figure.value), *figure.unit ? unit_text : "bytes");
    put_text(line, row, left + 2, attr_help);
  };

  // Nothing is drawn without a copy of what lies below. During pick_file this region is stacked
  // above the picker's own, so it has to be restored before that one.
  if (save_region(top + 1, left, top + 10, left + 36) != 0) return;
  clear_area(top + 1, left, top + 10, left + 36, attr_help);
  draw_box(top + 1, left, top + 10, left + 36, attr_help, 0);
  put_text("SYSTEM INFORMATION", top + 2, left + 10, attr_help);
  count_line(top + 3, "Number of files ", picker.file_count);
  count_line(top + 4, "Sub Directories ", picker.directory_count);
  figure_line(top + 5, "Directory uses  ", picker.directory_size);
  figure_line(top + 6, "Total memory    ", memory.total_bytes);
  figure_line(top + 7, "Available memory", memory.available_bytes);
  figure_line(top + 8, "Total disk space", disk.total_bytes);
  figure_line(top + 9, "Available space ", disk.available_bytes);
  get_key();
  restore_region();
}
