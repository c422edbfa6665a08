// The password: asked for hidden on row 24, checked once per run by a vesk login against the
// local mail host, and cleared to zero bytes whenever it is given up.
#include <cstring>
#include <string>
#include <vector>

#include "client/forms/password.h"
#include "client/net/connection.h"
#include "client/state/attributes.h"
#include "client/state/profile.h"
#include "client/state/switches.h"
#include "platform/console/keyboard.h"
#include "tests/client/client_screen_fixture.h"
#include "tests/support/mail_host.h"

namespace {

namespace keys = platform::keys;

class Password : public ClientScreenTest {
 protected:
  void SetUp() override {
    ClientScreenTest::SetUp();
    std::strcpy(profile.system, "localhost");
    std::strcpy(profile.user_id, "ann");
    platform::on_key_wait([this] { row_24_seen.push_back(text_at(24, 0, 80)); });
  }
  static bool password_storage_is_zero() {
    for (char byte : profile.password)
      if (byte != '\0') return false;
    return true;
  }
  std::vector<std::string> row_24_seen;
};

TEST_F(Password, ShortAnswerIsRefusedAndAskedAgain) {
  platform::script_text("ab\r");
  platform::script_keys({keys::enter});  // for the message
  platform::script_text("secret\r");
  EXPECT_EQ(ask_password(), 0);
  EXPECT_STREQ(profile.password, "secret");
  ASSERT_EQ(row_24_seen.size(), 11u);
  EXPECT_EQ(row_24_seen[0], std::string(14, ' ') + "Please enter your <localhost> password:     " +
                                std::string(8, '\xF9') + std::string(14, ' '));
  EXPECT_EQ(row_24_seen[2].substr(58, 8), "**\xF9\xF9\xF9\xF9\xF9\xF9");  // never the characters
  EXPECT_NE(row_24_seen[3].find("Password must be 3 to 8 characters in length, press any key"),
            std::string::npos);
  EXPECT_EQ(row_24_seen[4].substr(0, 53), std::string(12, ' ') + "Please reenter your <localhost> password:");
  EXPECT_NE(text_at(24, 0, 80).find("Checking password... "), std::string::npos);
  EXPECT_TRUE(all_attr(24, 0, 80, attr_status));
}

TEST_F(Password, FieldTakesNoNinthCharacter) {
  platform::script_text("123456789\r");
  EXPECT_EQ(ask_password(), 0);
  EXPECT_STREQ(profile.password, "12345678");
}

TEST_F(Password, EscapeClearsEveryByte) {
  std::memset(profile.password, 'x', sizeof profile.password);
  platform::script_keys({keys::esc});
  EXPECT_EQ(ask_password(), -1);
  EXPECT_TRUE(password_storage_is_zero());
}

// A host name as long as a profile line allows: the question runs on under its field and is
// cut at column 79, the field stays at column 58.
TEST_F(Password, LongHostNameRunsUnderTheField) {
  const std::string host(38, 'h');
  std::strcpy(profile.system, host.c_str());
  platform::script_keys({keys::esc});
  ask_password();
  const std::string question = "Please enter your <" + host + "> password:";
  ASSERT_EQ(row_24_seen.size(), 1u);
  EXPECT_EQ(row_24_seen[0].substr(14, 44), question.substr(0, 44));
  EXPECT_EQ(row_24_seen[0].substr(58, 8), std::string(8, '\xF9'));
  EXPECT_EQ(row_24_seen[0].substr(66), question.substr(52, 14));
}

TEST_F(Password, RightPasswordIsCheckedOnceForTheRun) {
  MailHost host(0);
  platform::script_text("secret\r");
  EXPECT_EQ(verify_password(), 0);
  EXPECT_EQ(switches.checking_password, 'n');
  EXPECT_STREQ(profile.password, "secret");
  EXPECT_EQ(verify_password(), 0);  // no key is asked for: the script is empty
  const std::string log = host.log(1);
  EXPECT_NE(log.find("vesk"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST_F(Password, WrongPasswordIsReportedAndCleared) {
  MailHost host(0);
  platform::script_text("wrong1\r");
  platform::script_keys({keys::enter});
  EXPECT_EQ(verify_password(), -1);
  EXPECT_TRUE(password_storage_is_zero());
  EXPECT_EQ(switches.checking_password, 'n');
  EXPECT_NE(text_at(23, 0, 80).find("Unexpected response from <vesk> server on <localhost>,"),
            std::string::npos);
  EXPECT_NE(row_24_seen.back().find("Msg=<"), std::string::npos);
  // Nothing of the login line stays in the command buffer.
  for (char byte : connection.command_buffer) ASSERT_EQ(byte, '\0');
  // The next check asks again.
  platform::script_text("secret\r");
  EXPECT_EQ(verify_password(), 0);
}

TEST_F(Password, EscapeAtTheQuestionChecksNothing) {
  platform::script_keys({keys::esc});
  EXPECT_EQ(verify_password(), -1);
  EXPECT_EQ(switches.checking_password, 'n');
}

}  // namespace
