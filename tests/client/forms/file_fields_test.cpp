// File-name prompts: '?' opens the directory picker and the picked directory and name become
// the field's answer, or the field gets back what it held before the prompt.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/forms/file_fields.h"
#include "platform/console/keyboard.h"
#include "tests/client/client_screen_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

namespace keys = platform::keys;

// The scratch directory is the root of drive F:, so the picker's answers are short and known.
class FileFields : public ClientScreenTest {
 protected:
  void SetUp() override {
    ClientScreenTest::SetUp();
    ::setenv("KVHOST_DRIVE_F", scratch.path().c_str(), 1);
    scratch.enter();
    file_fields = ::FileFields{};
  }
  void TearDown() override {
    ::unsetenv("KVHOST_DRIVE_F");
    ClientScreenTest::TearDown();
  }
  void make_file(const std::filesystem::path& relative) const {
    std::filesystem::create_directories((scratch.path() / relative).parent_path());
    std::ofstream(scratch.path() / relative) << "text\n";
  }
  TempDir scratch;
};

TEST_F(FileFields, AnswerWithoutQuestionMarkIsUsedAsItIs) {
  char field[41] = "mail.txt?";
  EXPECT_EQ(pick_if_asked(field), 0);
  EXPECT_STREQ(field, "mail.txt?");
  EXPECT_EQ(platform::scripted_keys_left(), 0u);
}

TEST_F(FileFields, PickedNameIsJoinedToItsDirectory) {
  make_file("mail.txt");
  make_file("WORK/mail.txt");
  struct Case {
    const char* start;  // where the picker opens, under the scratch directory
    std::vector<uint16_t> keys;
    const char* expected;
  };
  const Case cases[] = {
      {"", {keys::end, keys::enter}, "F:\\mail.txt"},             // the root keeps one backslash
      {"WORK", {keys::down, keys::enter}, "F:\\WORK\\mail.txt"},  // ".." comes first
      {"", {keys::home, keys::enter, keys::down, keys::enter}, "F:\\WORK\\mail.txt"},
  };
  for (const Case& c : cases) {
    std::filesystem::current_path(scratch.path() / c.start);
    std::strcpy(file_fields.mail_path, "?");
    platform::script_keys(c.keys);
    EXPECT_EQ(pick_if_asked(file_fields.mail_path), 0) << c.expected;
    EXPECT_STREQ(file_fields.mail_path, c.expected);
    // The picker leaves the current directory where it found it.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), scratch.path() / c.start));
  }
}

TEST_F(FileFields, EscapeInThePickerGivesTheFieldBackItsValue) {
  make_file("mail.txt");
  platform::script_text("?\r");
  platform::script_keys({keys::esc});
  EXPECT_EQ(ask_file_name(file_fields.mail_path, 35, 24, 40), Result::failed);
  EXPECT_STREQ(file_fields.mail_path, "korvel.snd");
  // Escape in the input field itself leaves the field as it was.
  platform::script_text("?xyz");
  platform::script_keys({keys::esc});
  EXPECT_EQ(ask_file_name(file_fields.mail_path, 35, 24, 40), Result::cancelled);
  EXPECT_STREQ(file_fields.mail_path, "korvel.snd");
}

TEST_F(FileFields, AnswerTooLongForTheFieldIsRefused) {
  // "F:\" and 26 characters of directories, a backslash and a name of 12: 42 in all.
  const std::string deep = "ABCDEFGH/IJKLMNOP/QRSTUVWX";
  make_file(deep + "/abcdefgh.txt");
  std::filesystem::current_path(scratch.path() / deep);
  std::vector<std::string> row_24;
  platform::on_key_wait([&] { row_24.push_back(text_at(24, 0, 80)); });
  std::strcpy(file_fields.mailbox_path, "saved.box");
  platform::script_text("?\r");
  platform::script_keys({keys::end, keys::enter, keys::enter});
  EXPECT_EQ(ask_file_name(file_fields.mailbox_path, 35, 24, 40), Result::failed);
  EXPECT_STREQ(file_fields.mailbox_path, "saved.box");
  EXPECT_NE(row_24.back().find("longer than 40 characters"), std::string::npos) << row_24.back();
  // Two characters less fill the field exactly.
  std::filesystem::rename(scratch.path() / deep / "abcdefgh.txt", scratch.path() / deep / "abcdef.txt");
  platform::script_text("?\r");
  platform::script_keys({keys::end, keys::enter});
  EXPECT_EQ(ask_file_name(file_fields.mailbox_path, 35, 24, 40), Result::done);
  EXPECT_STREQ(file_fields.mailbox_path, "F:\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\abcdef.txt");
}

}  // namespace
