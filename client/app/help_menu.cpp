/*
 * Each table entry shows one help file and stays open, so run_pull_down brings the menu back after
 * the file is left and ends only on a negative choice.
 */
#include "client/app/help_menu.h"

#include "client/app/main_help.h"
#include "client/app/pull_down.h"

namespace {

// show_help_file returns nothing; the constant 0 supplies the int that a PullDownEntry action must
// return.
int show(const char* file) {
  show_help_file(file);
  return 0;
}

const PullDownEntry help_entries[] = {
    {.label = " About KORVEL", .action = [] { return show("kv_mail.hlp"); }, .stays_open = true},
    {.label = " How To Use", .action = [] { return show("kv_main.hlp"); }, .stays_open = true},
    {.label = " Send", .action = [] { return show("kv_send.hlp"); }, .stays_open = true},
    {.label = " Receive", .action = [] { return show("kv_recv.hlp"); }, .stays_open = true},
    {.label = " Options", .action = [] { return show("kv_opts.hlp"); }, .stays_open = true},
};

}  // namespace

// The Help pull-down is its own help: F1 in it opens it again.
int help_menu() { return run_pull_down(help_entries, nullptr); }
