// The three pull-downs of the main bar: which entry does what, what comes back on the screen
// afterwards, and what the Send entries leave in the switches for the send.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/app/help_menu.h"
#include "client/app/main_loop.h"
#include "client/app/options_menu.h"
#include "client/app/send_menu.h"
#include "client/state/attributes.h"
#include "client/state/profile.h"
#include "client/state/switches.h"
#include "platform/console/keyboard.h"
#include "tests/client/client_screen_fixture.h"
#include "tests/support/screen_fixture.h"
#include "winlib/menu.h"

namespace {

namespace keys = platform::keys;
namespace fs = std::filesystem;

constexpr uint16_t key_a = 0x1E61, key_b = 0x3062, key_c = 0x2E63, key_e = 0x1265, key_h = 0x2368,
                   key_k = 0x256B, key_m = 0x326D, key_o = 0x186F, key_r = 0x1372, key_s = 0x1F73,
                   key_v = 0x2F76;

class Menus : public ClientScreenTest {
 protected:
  void SetUp() override {
    ClientScreenTest::SetUp();
    scratch.enter();
    for (const char* name : {"kv_mail.hlp", "kv_main.hlp", "kv_send.hlp", "kv_recv.hlp", "kv_opts.hlp"})
      std::ofstream(scratch.path() / name) << "help file " << name << "\r\n";
    switches = Switches{};
    std::strcpy(profile.system, "localhost");
    std::strcpy(profile.user_id, "ann");
    platform::on_key_wait([this] { screens.push_back(what_is_shown()); });
  }
  // The bar with the entry that opens a pull-down highlighted, as the main loop leaves it.
  static void highlight_bar_entry(uint16_t hot_key) {
    platform::script_keys({hot_key});
    menu_bar(main_bar, attr_normal, attr_normal);
  }
  // What a person would name on the screen: the open pull-down's first entry, the help
  // window's first line, row 24.
  static std::string what_is_shown() {
    return text_at(3, 0, 80) + "|" + text_at(4, 2, 22) + "|" + text_at(24, 0, 80);
  }
  bool shown(const std::string& text) const {
    for (const std::string& screen : screens)
      if (screen.find(text) != std::string::npos) return true;
    return false;
  }
  int count_shown(const std::string& text) const {
    int count = 0;
    for (const std::string& screen : screens) count += screen.find(text) != std::string::npos;
    return count;
  }
  TempDir scratch;
  std::vector<std::string> screens;
};

// With the password known, each send entry sets the switches for its kind of send and hands
// over to the send, which here stops at once on a host name that cannot be resolved.
TEST_F(Menus, SendEntriesSetTheSwitches) {
  std::strcpy(profile.system, "1abc");
  std::ofstream(scratch.path() / "uuencode") << "#!/bin/sh\n";
  fs::permissions(scratch.path() / "uuencode", fs::perms::owner_all);
  struct Case {
    std::vector<uint16_t> keys;
    char mail_many, binary_send;
  };
  const Case cases[] = {{.keys = {key_s}, .mail_many = 'n', .binary_send = 'n'},
                        {.keys = {key_m}, .mail_many = 'y', .binary_send = 'n'},
                        {.keys = {0x1F53}, .mail_many = 'n', .binary_send = 'n'},
                        // the letters in upper case
                        {.keys = {0x324D}, .mail_many = 'y', .binary_send = 'n'},
                        {.keys = {key_b}, .mail_many = 'n', .binary_send = 'y'},
                        {.keys = {keys::down, keys::enter}, .mail_many = 'n', .binary_send = 'n'},
                        {.keys = {keys::up, keys::up, keys::enter}, .mail_many = 'n', .binary_send = 'y'}};
  for (const Case& c : cases) {
    std::strcpy(profile.password, "secret");
    switches.mail_many = c.mail_many == 'y' ? 'n' : 'y';
    switches.binary_send = 'n';
    highlight_bar_entry(key_s);
    screens.clear();
    platform::script_keys(c.keys);
    platform::script_keys({keys::enter});  // for the send's message
    EXPECT_EQ(send_menu(), 0);
    EXPECT_EQ(switches.mail_many, c.mail_many);
    EXPECT_EQ(switches.binary_send, c.binary_send);
    EXPECT_TRUE(shown("Invalid host name:  <1abc>,"));
    EXPECT_FALSE(shown("password"));
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
  }
}

TEST_F(Menus, BinarySendWithoutTheEncoderAsksNoPassword) {
  highlight_bar_entry(key_s);
  platform::script_keys({key_b, keys::enter});
  EXPECT_EQ(send_menu(), 0);
  EXPECT_TRUE(shown("Could not find the 'uuencode.exe' file, press any key"));
  EXPECT_FALSE(shown("password"));
  EXPECT_EQ(switches.binary_send, 'n');
}

TEST_F(Menus, FailedPasswordEndsTheSendWithMinusOne) {
  highlight_bar_entry(key_s);
  platform::script_keys({key_s, keys::esc});
  EXPECT_EQ(send_menu(), -1);
  EXPECT_TRUE(shown("Please enter your <localhost> password:"));
}

// F1 shows the menu's help file and the same menu again; Help's F1 only shows Help again.
TEST_F(Menus, F1ShowsTheHelpAndTheMenuAgain) {
  struct Case {
    uint16_t bar_key;
    int (*menu)();
    const char* first_entry;
    const char* help;
  };
  const Case cases[] = {{key_s, send_menu, " Edit Mail", "help file kv_send.hlp"},
                        {key_o, options_menu, " Change Profile", "help file kv_opts.hlp"},
                        {key_h, help_menu, " About KORVEL", nullptr}};
  for (const Case& c : cases) {
    highlight_bar_entry(c.bar_key);
    screens.clear();
    platform::script_keys(c.help ? std::vector<uint16_t>{keys::f1, keys::esc, keys::esc}
                                 : std::vector<uint16_t>{keys::f1, keys::esc});
    EXPECT_EQ(c.menu(), 0);
    const std::size_t last = screens.size() - 1;
    EXPECT_NE(screens[0].find(c.first_entry), std::string::npos) << c.first_entry;
    EXPECT_NE(screens[last].find(c.first_entry), std::string::npos) << c.first_entry;
    if (c.help) { EXPECT_NE(screens[1].find(c.help), std::string::npos) << c.help; }
    EXPECT_EQ(screens.size(), c.help ? 3u : 2u);
  }
}

TEST_F(Menus, HelpEntriesShowTheirFilesAndHelpAgain) {
  const std::pair<uint16_t, const char*> entries[] = {{key_a, "kv_mail.hlp"},
                                                      {key_h, "kv_main.hlp"},
                                                      {key_s, "kv_send.hlp"},
                                                      {key_r, "kv_recv.hlp"},
                                                      {key_o, "kv_opts.hlp"}};
  highlight_bar_entry(key_h);
  for (const auto& [key, file] : entries) platform::script_keys({key, keys::esc});
  platform::script_keys({keys::esc});
  EXPECT_EQ(help_menu(), 0);
  for (const auto& [key, file] : entries) EXPECT_TRUE(shown(std::string("help file ") + file)) << file;
  EXPECT_EQ(count_shown(" About KORVEL"), 6);
}

// An arrow leaves the pull-down with the neighbouring bar entry highlighted.
TEST_F(Menus, ArrowsLeaveWithTheNeighbourHighlighted) {
  struct Case {
    uint16_t bar_key;
    int (*menu)();
    uint16_t arrow;
    int next;  // the highlighted bar entry afterwards: 0 Send ... 4 Quit
  };
  const Case cases[] = {{.bar_key = key_s, .menu = send_menu, .arrow = keys::left, .next = 4},
                        {.bar_key = key_s, .menu = send_menu, .arrow = keys::right, .next = 1},
                        {.bar_key = key_o, .menu = options_menu, .arrow = keys::right, .next = 3},
                        {.bar_key = key_o, .menu = options_menu, .arrow = keys::tab, .next = 3},
                        {.bar_key = key_h, .menu = help_menu, .arrow = keys::right, .next = 4},
                        {.bar_key = key_h, .menu = help_menu, .arrow = keys::shift_tab, .next = 2}};
  const char* names[] = {"Send", "Receive", "Options", "Help", "Quit"};
  for (const Case& c : cases) {
    highlight_bar_entry(c.bar_key);
    platform::script_keys({c.arrow});
    EXPECT_EQ(c.menu(), 0);
    platform::script_keys({keys::enter});
    const int chosen = menu_bar(main_bar, attr_normal, attr_normal);
    EXPECT_EQ(chosen, names[c.next][0]) << names[c.next];
  }
}

// The actions that run over the whole screen give it back as it was, with the menu again
// after Edit Mail, Attach File and View DOS File, and the bar after Maillist Edit.
TEST_F(Menus, FileActionsRestoreTheScreen) {
  struct Case {
    uint16_t bar_key;
    int (*menu)();
    uint16_t entry;
    bool menu_again;
  };
  const Case cases[] = {{.bar_key = key_s, .menu = send_menu, .entry = key_e, .menu_again = true},
                        {.bar_key = key_s, .menu = send_menu, .entry = key_a, .menu_again = true},
                        {.bar_key = key_o, .menu = options_menu, .entry = key_v, .menu_again = true},
                        {.bar_key = key_o, .menu = options_menu, .entry = key_m, .menu_again = false}};
  for (const Case& c : cases) {
    fill_screen_with_noise();
    const std::string before = text_at(10, 0, 80) + text_at(24, 0, 80);
    highlight_bar_entry(c.bar_key);
    screens.clear();
    platform::script_keys({c.entry, keys::esc});  // Escape at the file-name prompt
    if (c.menu_again) platform::script_keys({keys::esc});
    EXPECT_EQ(c.menu(), 0);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    EXPECT_EQ(text_at(10, 0, 80) + text_at(24, 0, 80), before);
    EXPECT_NE(screens[1].find("ENTER '?' OR"), std::string::npos);
  }
}

TEST_F(Menus, ChangeProfileChecksThePasswordOnlyAfterAConfirmedForm) {
  std::strcpy(profile.password, "secret");
  highlight_bar_entry(key_o);
  platform::script_keys({key_c, keys::esc});  // Escape in the first field of the form
  EXPECT_EQ(options_menu(), 0);
  EXPECT_STREQ(profile.password, "secret");

  // Confirmed: the password is cleared and asked for at once (Escape here leaves it unset).
  screens.clear();
  platform::script_keys({key_c});
  platform::script_text("\r\r\r\r\r\r\r");
  platform::script_keys({keys::esc});
  EXPECT_EQ(options_menu(), 0);
  EXPECT_TRUE(shown("Please enter your <localhost> password:"));
  EXPECT_EQ(profile.password[0], '\0');
  EXPECT_TRUE(fs::exists(scratch.path() / "korvel.pro"));
}

TEST_F(Menus, KvUpdateNeedsItsProgram) {
  highlight_bar_entry(key_o);
  platform::script_keys({key_k, keys::enter});
  EXPECT_EQ(options_menu(), 0);
  EXPECT_TRUE(shown("Could not find the 'kvupdate.exe' file, press any key"));
}

}  // namespace
