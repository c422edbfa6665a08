#include "client/receive/view_actions.h"

#include "client/receive/header_index.h"
#include "client/receive/receive_screen.h"
#include "winlib/browse_file.h"
#include "winlib/screen.h"

// Until the actions are built, View shows the fetched message in the browser, so that a
// fetch can be seen, and the others go back to the list without doing anything.

int view_message() {
  save_region(0, 0, 24, 79);
  browse_file(3, 1, 22, 78, "korvel.rec");
  restore_region();
  int result = return_to_list();
  draw_key_legend();
  return result;
}

int filter_message() { return 1; }

int print_messages() { return 1; }

int save_messages() { return 1; }
