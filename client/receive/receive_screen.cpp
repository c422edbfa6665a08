#include "client/receive/receive_screen.h"

#include <cstdio>

#include "client/receive/receive_state.h"
#include "client/state/attributes.h"
#include "winlib/browse_file.h"
#include "winlib/screen.h"

namespace {

struct LegendItem {
  int row, label_column;
  const char* label;
  int text_column;
  const char* text;
};

constexpr LegendItem legend[] = {
    {22, 0, "  ESC:", 6, "Quit     "},   {22, 15, "ENTER:", 21, "Select             "},
    {22, 36, "F1:", 39, "Help        "}, {22, 51, "F4:", 54, "Save*        "},
    {22, 67, "F7:", 70, "Mfilter   "},   {23, 0, "   ARROWS ", 10, "scroll messages               "},
    {23, 36, "F2:", 39, "View        "}, {23, 51, "F5:", 54, "Tag/Untag*   "},
    {23, 67, "F8:", 70, "Forward   "},   {24, 0, "                                        ", 0, ""},
    {24, 36, "F3:", 39, "Print*      "}, {24, 51, "F6:", 54, "Delete*      "},
    {24, 67, "F9:", 70, "Reply     "},
};

// The rows the list box and the legend leave: black, so nothing of the main screen stays
// (row 1 is the main screen's bar, which the bar texts cover).
void clear_around_list() {
  clear_area(0, 0, 0, 79, attr_black);
  clear_area(2, 0, 6, 79, attr_black);
  clear_area(7, 0, 20, 4, attr_black);
  clear_area(7, 73, 20, 79, attr_black);
  clear_area(21, 0, 21, 79, attr_black);
}

}  // namespace

void draw_key_legend() {
  for (const LegendItem& item : legend) {
    put_text(item.label, item.row, item.label_column, attr_normal);
    if (*item.text) put_text(item.text, item.row, item.text_column, attr_field);
  }
}

void draw_receive_screen() {
  clear_around_list();
  draw_key_legend();
  draw_box(7, 5, 20, 72, attr_normal, 0);
  put_text("KORVEL 1.6.4", 0, 33, attr_title);
  put_text("  Send           Receive        Options ", 1, 0, attr_normal);
  put_text("          Help           Quit          ", 1, 40, attr_normal);
  draw_box(3, 30, 5, 47, attr_normal, 0);
  put_text("  RECEIVE MAIL  ", 4, 31, attr_normal);
  put_text(" FROM ", 7, 10, attr_normal);
  put_text(" DATE ", 7, 26, attr_normal);
  put_text(" SUBJECT ", 7, 40, attr_normal);
  put_text(" STATUS ", 7, 63, attr_normal);
  if (receive_state.listing_cut) {
    // Between the list and the legend, where it stays while the user looks through the list.
    char note[128];  // centring pads it to the whole row
    std::snprintf(note, sizeof note, "Only the newest %d of %d messages are listed",
                  ReceiveState::max_records, receive_state.base_count);
    center_text(note, 79);
    put_text(note, 21, 0, attr_field);
  }
  set_cursor(25, 0);
}

void show_receive_help() {
  save_region(0, 0, 24, 79);
  clear_area(2, 0, 24, 79, attr_black);
  browse_file(3, 1, 22, 78, "kv_recv.hlp");
  clear_area(2, 0, 24, 79, attr_black);
  restore_region();
}
