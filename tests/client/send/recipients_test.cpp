/*
 * Checks how recipient text becomes RCPT lines: a field is split in place, a mailing list line
 * yields one recipient, and a recipient is put in brackets. Each test walks a table with a fresh
 * buffer per row, since the first two functions change the text they read.
 */
#include "client/send/recipients.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(char* field) {
  std::vector<std::string> out;
  // The cursor carries the position between calls; null ends the loop, at once when the field
  // holds only separators.
  char* cursor = field;
  while (char* r = next_recipient(cursor)) out.push_back(r);
  return out;
}

TEST(Recipients, SplitAtBlanksTabsCommasAndSemicolons) {
  const struct {
    const char* text;
    std::vector<std::string> recipients;
    const char* field_after;  // what the next "MAIL TO:" prompt offers
  } cases[] = {
      {"alice, bob;carol", {"alice", "bob", "carol"}, "alice"},
      {"alice", {"alice"}, "alice"},
      {"  ;alice\t\tbob,,", {"alice", "bob"}, "  ;alice"},
      {" ,;\t ", {}, " ,;\t "},
      {"", {}, ""},
      {"<a@b> c@d", {"<a@b>", "c@d"}, "<a@b>"},
  };
  for (const auto& c : cases) {
    char field[64 + 1];
    std::snprintf(field, sizeof field, "%s", c.text);
    EXPECT_EQ(split(field), c.recipients) << c.text;
    // A zero byte now ends the first recipient, so "  ;alice\t\tbob,," reads as "  ;alice".
    EXPECT_STREQ(field, c.field_after) << c.text;
  }
}

TEST(Recipients, MailingListLines) {
  const struct {
    const char* line;
    bool taken;
    const char* shown;
    const char* recipient;
  } cases[] = {
      {"alice\n", true, "alice", "alice"},
      {"\n", false, "", ""},
      {"   bob\n", true, "   bob", "bob"},
      {"    \n", true, "    ", ""},
      {"\tbob\n", true, "\tbob", "\tbob"},
      {"carol", true, "caro", "caro"},  // the last line without its line feed
  };
  for (const auto& c : cases) {
    char line[64];
    std::snprintf(line, sizeof line, "%s", c.line);
    const char* recipient = nullptr;
    // A lone line feed is refused, while blanks alone are taken and give an empty recipient.
    ASSERT_EQ(list_line_recipient(line, recipient), c.taken) << c.line;
    if (!c.taken) continue;
    EXPECT_STREQ(line, c.shown);
    EXPECT_STREQ(recipient, c.recipient);
  }
}

TEST(Recipients, OneEnclosingPairOfBracketsIsLeftOut) {
  const struct {
    const char* recipient;
    const char* line;
  } cases[] = {
      {"a@b", "RCPT TO:<a@b>\n"},   {"<a@b>", "RCPT TO:<a@b>\n"}, {"<<a@b>>", "RCPT TO:<<a@b>>\n"},
      {"<a@b", "RCPT TO:<<a@b>\n"}, {"a@b>", "RCPT TO:<a@b>>\n"}, {"<>", "RCPT TO:<>\n"},
      {"", "RCPT TO:<>\n"},         {"<", "RCPT TO:<<>\n"},
  };
  // Brackets go only as a pair: "<<a@b>>" loses its outer two, but a single "<" is kept and gives
  // "<<>".
  for (const auto& c : cases) {
    char buffer[128];
    format_rcpt_line(buffer, sizeof buffer, c.recipient);
    EXPECT_STREQ(buffer, c.line) << c.recipient;
  }
}

}  // namespace
