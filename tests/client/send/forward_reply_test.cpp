// Forward and reply through send_mail against the local mail host: the receive screen's key
// chooses them, the prepared file is sent as it is named, and the subject line shows which.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/forms/file_fields.h"
#include "client/send/send_mail.h"
#include "client/state/attributes.h"
#include "client/state/profile.h"
#include "client/state/reply_fields.h"
#include "client/state/switches.h"
#include "platform/console/keyboard.h"
#include "platform/net/net.h"
#include "tests/support/mail_host.h"
#include "tests/support/temp_dir.h"
#include "winlib/screen.h"

namespace {

namespace keys = platform::keys;

std::string local_host() {
  char name[11] = "";
  platform::net_local_host_name(name, sizeof name);
  return name;
}

// The bytes the client sent, as the log's JSON string holds them (line feeds as \n).
std::string logged(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

TEST(ForwardReply, TheKeyChoosesTheSubjectAndTheFileIsSentAsNamed) {
  const struct {
    int key;
    const char* subject_line;
  } cases[] = {
      {keys::f8, "Subject: Fwd: Lunch\n\n"},
      {keys::f9, "Subject: Re: Lunch\n"},
  };
  for (const auto& c : cases) {
    ::setenv("KVHOST_TIME_SCALE", "0", 1);
    ::setenv("KVHOST_QUIET", "1", 1);
    TempDir dir{TempDir::current};
    MailHost host(0);
    init_screen();
    clear_screen(attr_black);
    std::snprintf(profile.system, sizeof profile.system, "localhost");
    std::snprintf(profile.user_id, sizeof profile.user_id, "ann");
    // A signature file: forward and reply still ask about it.
    dir.write("korvel.rec", "From: Mira <mira@localhost>\r\nSubject: Lunch\r\n\r\n.at noon\r\n");
    dir.write("korvel.sig", "Ann\r\n");
    std::snprintf(file_fields.mail_path, sizeof file_fields.mail_path, "korvel.rec");
    std::snprintf(reply_fields.reply_address, sizeof reply_fields.reply_address, "<ann@localhost>");
    std::snprintf(reply_fields.reply_subject, sizeof reply_fields.reply_subject, "Lunch");
    reply_fields.last_key = c.key;
    switches.binary_send = 'n';
    switches.mail_many = 'n';
    platform::clear_scripted_keys();
    // Signature: Enter (no); MAIL TO:, SUBJECT: and CC: keep what they offer.
    platform::script_keys({keys::enter, keys::enter, keys::enter, keys::enter});
    EXPECT_EQ(send_mail(), SendOutcome::delivered);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    EXPECT_EQ(reply_fields.last_key, keys::f1);
    EXPECT_STREQ(reply_fields.reply_subject, "Lunch");
    std::string expected = "HELO " + local_host() + "\nMAIL FROM:<ann>\nRCPT TO:<ann@localhost>\nDATA\n" +
                           c.subject_line +
                           "From: Mira <mira@localhost>\nSubject: Lunch\n\n..at noon\n\n.\nQUIT \n";
    EXPECT_NE(host.log().find("\"received\": \"" + logged(expected) + "\""), std::string::npos) << host.log();
  }
}

// A forward or a reply whose send ends before the message is handed over still forgets its
// key: the next plain send must ask for its file again.
TEST(ForwardReply, ASendThatEndsEarlyForgetsTheKey) {
  // Nothing listens, so the connect fails; "421" in place of "220", then a QUIT the host
  // may not answer.
  for (const char* mode : {"refuse", "bad-greeting"}) {
    for (int key : {keys::f8, keys::f9}) {
      SCOPED_TRACE(std::string(mode) + " " + std::to_string(key));
      ::setenv("KVHOST_TIME_SCALE", "0", 1);
      ::setenv("KVHOST_QUIET", "1", 1);
      TempDir dir{TempDir::current};
      MailHost host(0, {"--misbehave", mode});
      init_screen();
      clear_screen(attr_black);
      std::snprintf(profile.system, sizeof profile.system, "localhost");
      reply_fields.last_key = key;
      platform::clear_scripted_keys();
      // Each failure shown waits for a key; whether the QUIT's read fails too is the host's timing.
      platform::script_keys({keys::enter, keys::enter});
      EXPECT_EQ(send_mail(), SendOutcome::not_delivered);
      platform::clear_scripted_keys();
      EXPECT_EQ(reply_fields.last_key, keys::f1);
    }
  }
}

}  // namespace
