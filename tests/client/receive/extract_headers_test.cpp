// What extract_headers takes from the head of a fetched message, and what it leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/receive/message_fetch.h"
#include "client/receive/receive_state.h"
#include "client/state/reply_fields.h"
#include "platform/console/keyboard.h"
#include "tests/support/temp_dir.h"

namespace {

namespace keys = platform::keys;
// The value extract_headers leaves in last_key once it accepts a begin line. It equals the Escape
// key, so no row starts with Escape as its key; a change to it always shows.
const int decode = keys::esc;

TEST(ExtractHeaders, MessageHeads) {
  const std::string sixty(60, 's');
  struct Case {
    const char* name;
    // Long lines are taken in pieces of 78: "X-Long: " is 8 characters and the 70 x's fill the
    // piece, so "From:" opens the next one and counts as a header.
    std::string text;  // "korvel.rec" as the fetch stores it (CR LF line ends)
    // Matters to the result: with F8 a valid begin line changes neither the key nor the binary
    // name.
    int key;           // last_key before
    // A value starting with "old" means the field was left alone. A binary name may have 12
    // characters, as "abcdefgh.zip" has (8 + 1 + 3); "abcdefghi.zip" has 13 and is passed over.
    std::string address, subject, binary;
    int key_after;
  } cases[] = {
      {"Return-Path replaces From",
       "From: ann@a.example (Ann)\r\nReturn-Path: <bounce@a.example> x\r\nSubject: Hi there\r\n\r\nBody\r\n",
       keys::f9, "<bounce@a.example>", "Hi there", "old.bin", keys::f9},
      {"From alone gives its first word", "From: ann@a.example (Ann)\r\n\r\n", keys::f2, "ann@a.example",
       "old subject", "old.bin", keys::f2},
      {"two blanks after Return-Path empty the address", "From: ann@a.example\r\nReturn-Path:  <x@y>\r\n",
       keys::f2, "", "old subject", "old.bin", keys::f2},
      {"two blanks after From, no return path", "From:  ann@a.example\r\n", keys::f2, "", "old subject",
       "old.bin", keys::f2},
      {"a subject without a blank loses its first character", "Subject:Hello\r\n", keys::f2, "old@address",
       "ello", "old.bin", keys::f2},
      {"a 60-character subject is cut to 40", "Subject: " + sixty + "\r\n", keys::f2, "old@address",
       std::string(40, 's'), "old.bin", keys::f2},
      {"blanks inside a subject are kept", "Subject: two  words\tand a tab\r\n", keys::f2, "old@address",
       "two  words", "old.bin", keys::f2},
      {"a second Subject line is ignored", "Subject: first\r\nSubject: second\r\n", keys::f2, "old@address",
       "first", "old.bin", keys::f2},
      {"no Subject line keeps the old one", "From: b@c\r\n\r\nno headers here\r\n", keys::f2, "b@c",
       "old subject", "old.bin", keys::f2},
      {"begin 644 with 12 characters is Decode",
       "Subject: file\r\n\r\nbegin 644 abcdefgh.zip\r\nM...\r\nFrom: later@x\r\n", keys::f2, "old@address",
       "file", "abcdefgh.zip", decode},
      {"begin 644 with 13 characters is not", "begin 644 abcdefghi.zip\r\nFrom: a@b\r\n", keys::f2, "a@b",
       "old subject", "old.bin", keys::f2},
      {"begin 755 is not", "begin 755 run.sh\r\n", keys::f7, "old@address", "old subject", "old.bin",
       keys::f7},
      {"a begin line with bytes after the name is passed over for a later one",
       "begin 644 a.txt\x1b]0;TITLE\x07\x1b[2J\r\nbegin 644 good.bin\r\n", keys::f2, "old@address",
       "old subject", "good.bin", decode},
      {"a 13-character name is passed over for a later one",
       "begin 644 abcdefghi.zip\r\nbegin 644 good.bin  \r\n", keys::f2, "old@address", "old subject",
       "good.bin", decode},
      {"a name with a word after it is no begin line", "begin 644 a.txt b\r\n", keys::f2, "old@address",
       "old subject", "old.bin", keys::f2},
      {"Forward is never turned into Decode", "begin 644 a.zip\r\nSubject: s\r\n", keys::f8, "old@address",
       "s", "old.bin", keys::f8},
      {"headers in the body count", "\r\nbody\r\nFrom: late@x\r\n", keys::f2, "late@x", "old subject",
       "old.bin", keys::f2},
      {"a header on line 100 does not",
       [] {
         std::string t;
         // 99 filler lines make "From:" the 100th line, the first one past the search.
         for (int i = 0; i < 99; ++i) t += "line\r\n";
         return t + "From: far@x\r\n";
       }(),
       keys::f2, "old@address", "old subject", "old.bin", keys::f2},
      {"a header on line 99 does",
       [] {
         std::string t;
         for (int i = 0; i < 98; ++i) t += "line\r\n";
         return t + "From: near@x\r\n";
       }(),
       keys::f2, "near@x", "old subject", "old.bin", keys::f2},
      {"a line longer than 78 goes on as the next line",
       "X-Long: " + std::string(70, 'x') + "From: hidden@x\r\n", keys::f2, "hidden@x", "old subject",
       "old.bin", keys::f2},
      {"header names are case-sensitive", "from: a@b\r\nSUBJECT: x\r\n", keys::f2, "old@address",
       "old subject", "old.bin", keys::f2},
      {"a Ctrl-Z ends the text", "From: a@b\r\n\x1aSubject: hidden\r\n", keys::f2, "a@b", "old subject",
       "old.bin", keys::f2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // extract_headers takes no path and reads from the current directory, so the scratch directory
    // must exist before the write and outlive the call. A new one for each row keeps an earlier
    // message from being read.
    TempDir dir{TempDir::current};
    dir.write("korvel.rec", c.text);
    // These fields are globals that outlive a row, so each is set again; otherwise a row could
    // pass on what the row before it left.
    std::strcpy(reply_fields.reply_address, "old@address");
    std::strcpy(reply_fields.reply_subject, "old subject");
    std::strcpy(receive_state.binary_name, "old.bin");
    reply_fields.last_key = c.key;
    extract_headers();
    // The expected side is a std::string, so this compares characters, not pointers.
    EXPECT_EQ(reply_fields.reply_address, c.address);
    EXPECT_EQ(reply_fields.reply_subject, c.subject);
    EXPECT_EQ(receive_state.binary_name, c.binary);
    EXPECT_EQ(reply_fields.last_key, c.key_after);
  }
}

// A missing "korvel.rec" leaves every field as it was.
TEST(ExtractHeaders, NoFileChangesNothing) {
  // Nothing is written here, but the directory is still needed: without it the call would look
  // wherever the tests were started.
  TempDir dir{TempDir::current};
  std::strcpy(reply_fields.reply_address, "kept@x");
  std::strcpy(reply_fields.reply_subject, "kept");
  reply_fields.last_key = keys::f2;
  extract_headers();
  // Both sides are C strings here, and EXPECT_EQ would compare their addresses.
  EXPECT_STREQ(reply_fields.reply_address, "kept@x");
  EXPECT_STREQ(reply_fields.reply_subject, "kept");
  EXPECT_EQ(reply_fields.last_key, keys::f2);
}

// A length counts only if a digit directly follows the '='; text after the digits is ignored.
// 2147483647 is the largest int, and one more is refused instead of wrapping round.
TEST(ReadLength, Replies) {
  struct Case {
    const char* reply;
    bool ok;
    // Compared only when ok is true; the zeros in the refused rows are fillers.
    int length;
  } cases[] = {
      {"=0", true, 0},
      {"=1234 characters in message 7", true, 1234},
      {"=2147483647", true, 2147483647},
      {"=2147483648", false, 0},
      {"=99999999999", false, 0},
      {"=-5", false, 0},
      {"=", false, 0},
      {"= 12", false, 0},
      {"12", false, 0},
      {"- No such message", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // No accepted row expects -1, so a success that never stores a length fails, even for "=0".
    int length = -1;
    EXPECT_EQ(read_length(c.reply, length), c.ok);
    if (c.ok) { EXPECT_EQ(length, c.length); }
  }
}

}  // namespace
