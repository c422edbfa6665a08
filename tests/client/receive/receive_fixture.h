// Set-up for the receive tests: a scratch current directory (where "korvel.hdr" and
// "korvel.rec" go), the profile of the test mail host's user, a fresh receive state, and a
// record of what the screen showed each time the client waited for a key.
#pragma once
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/forms/file_fields.h"
#include "client/receive/receive_state.h"
#include "client/state/profile.h"
#include "client/state/reply_fields.h"
#include "client/state/switches.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/temp_dir.h"

class ReceiveTest : public ScreenTest {
 protected:
  struct Wait {
    std::string row24;  // the message line, without the blanks around it
    int top, row;       // top_record and highlight_row
  };

  void SetUp() override {
    ScreenTest::SetUp();
    std::memset(&profile, 0, sizeof profile);
    std::strcpy(profile.system, "localhost");
    std::strcpy(profile.user_id, "ann");
    std::strcpy(profile.password, "secret");
    switches = Switches{};
    reply_fields = ReplyFields{};
    receive_state = ReceiveState{};
    file_fields = FileFields{};  // the Save and attach prompts offer their first answers
    waits_.clear();
    watch(nullptr);
  }

  // Records every wait for a key, then runs `also` (a test's own look at the state).
  void watch(std::function<void()> also) {
    platform::on_key_wait([this, also] {
      waits_.push_back({trimmed(24), receive_state.top_record, receive_state.highlight_row});
      if (also) also();
    });
  }

  static std::string trimmed(int row) {
    std::string text = text_at(row, 0, 80);
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }

  // The files the client left in its directory.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.insert(entry.path().filename().string());
    return names;
  }
  std::string read_file(const std::string& name) const { return dir_.read(name); }

  // The messages shown on row 24 while the client waited, in order, without repeats.
  std::vector<std::string> messages() const {
    std::vector<std::string> shown;
    for (const Wait& w : waits_)
      if (!w.row24.empty() && (shown.empty() || shown.back() != w.row24)) shown.push_back(w.row24);
    return shown;
  }

  TempDir dir_{TempDir::current};
  std::vector<Wait> waits_;
  // The host's own read time-out unless a test sets one, and back afterwards.
  ScopedEnv read_timeout_{"KVHOST_READ_TIMEOUT", nullptr};
};

inline const std::string any_key = " press any key to continue...";
