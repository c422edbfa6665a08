/*
 * Copies the labels into menu slots, shows them and runs the action at the chosen index, looping
 * while the entry stays open. on_saved_screen wraps actions that draw over the screen.
 */
#include "client/app/pull_down.h"

#include <cstring>

#include "client/app/main_help.h"
#include "client/state/attributes.h"
#include "winlib/menu.h"
#include "winlib/screen.h"

namespace {
// As many items as the rows under the bar hold.
constexpr std::size_t max_entries = 20;
}  // namespace

int run_pull_down(std::span<const PullDownEntry> entries, const char* help_file) {
  // Zero-filled, so the strncpy below, which copies at most one byte less than a slot, leaves a
  // terminator.
  MenuSlot items[max_entries] = {};
  const std::size_t count = entries.size() < max_entries ? entries.size() : max_entries;
  for (std::size_t k = 0; k < count; ++k) std::strncpy(items[k], entries[k].label, sizeof(MenuSlot) - 1);
  for (;;) {
    const int choice = pull_down_choice(items, 3, static_cast<int>(count), attr_normal);
    if (choice == menu_help) {
      if (help_file != nullptr) {
        // The help window spans only rows 3 to 22 and columns 1 to 78, so the area around it is
        // blanked here.
        clear_area(2, 0, 23, 79, attr_black);
        show_help_file(help_file);
      }
      continue;
    }
    if (choice < 0) return 0;  // Esc, a neighbour's pull-down, or no room to open
    const PullDownEntry& entry = entries[static_cast<std::size_t>(choice)];
    const int result = entry.action();
    if (!entry.stays_open) return result;
  }
}

int on_saved_screen(int (*work)()) {
  save_region(0, 0, 24, 79);
  work();
  restore_region();
  return 0;
}
