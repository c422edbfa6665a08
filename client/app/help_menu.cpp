#include "client/app/help_menu.h"

#include <cstring>

#include "client/app/main_help.h"
#include "client/app/menu_tables.h"
#include "client/state/attributes.h"

namespace {

const char* help_file_for(char letter) {
  switch (letter) {
    case 'A':
      return "kv_mail.hlp";
    case 'H':
      return "kv_main.hlp";
    case 'S':
      return "kv_send.hlp";
    case 'R':
      return "kv_recv.hlp";
    case 'O':
      return "kv_opts.hlp";
    default:
      return nullptr;
  }
}

}  // namespace

int help_menu() {
  for (;;) {
    char answer[16];
    std::strcpy(answer, "   ");
    const int result = pull_down_menu(help_table, answer, 3, menu_entries, attr_normal);
    if (result == menu_to_left || result == menu_to_right) return 0;
    if (result == menu_help) continue;  // the Help menu is its own help
    const char* file = help_file_for(answer[1]);
    if (file == nullptr) return 0;
    show_help_file(file);
  }
}
