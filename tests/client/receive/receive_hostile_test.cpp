// Receive sessions against peers that misbehave: the mail host's own modes and a peer of the
// test's making. Each situation gives its message, leaves the receive screen or goes on with
// the list, and writes no file but "korvel.hdr" and "korvel.rec".
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "client/receive/receive_mail.h"
#include "client/receive/receive_state.h"
#include "client/state/attributes.h"
#include "platform/console/keyboard.h"
#include "receive_fixture.h"
#include "tests/client/hostile_peer.h"
#include "tests/support/mail_host.h"

namespace {

namespace keys = platform::keys;

// A summary line as the mail host lays it out: the number, the sender, the subject.
std::string summary(int number, const std::string& subject) {
  std::string line = std::to_string(number);
  line.resize(15, ' ');
  line += "Sender";
  line.resize(45, ' ');
  line += subject;
  line.resize(76, ' ');
  return line;
}

// The vesk side: the login with `count`, then HEAD answered line by line, one per ACK, the
// '.' after the last; `after` runs in place of that when the listing is to go wrong.
void list(PeerConnection& c, int count, const std::vector<std::string>& lines) {
  if (!c.login(count) || !c.expect("HEAD")) return;
  for (const std::string& line : lines) {
    c.send(line);
    if (!c.expect("ACK")) return;
  }
  c.send(".\n");
  c.finish();
}

std::vector<std::string> numbered(int count) {
  std::vector<std::string> lines;
  for (int n = count; n >= 1; --n) lines.push_back(summary(n, "Subject " + std::to_string(n)));
  return lines;
}

// The pop side of a fetch: the READ reply and what follows RETR.
void serve_message(PeerConnection& c, int count, const std::string& read_reply, const std::string& text,
                   bool close_early = false) {
  if (!c.login(count)) return;
  if (!c.expect("READ")) return;
  c.send(read_reply);
  if (!c.expect("RETR")) return;
  c.send(text);
  if (close_early) return;
  if (!c.expect("ACKS")) return;
  c.send("=0 characters in message 0\n");
  c.finish();
}

class ReceiveHostile : public ReceiveTest {
 protected:
  // The files in the directory are the client's two and no others.
  void expect_only_receive_files() {
    for (const std::string& name : files()) EXPECT_TRUE(name == "korvel.hdr" || name == "korvel.rec") << name;
  }
  bool shown(const std::string& message) const {
    for (const std::string& m : messages())
      if (m == message) return true;
    return false;
  }
};

// Listings that no honest host sends: each is stored as 78-byte records, shown intact, and
// the list goes on (or the screen is left, with the message, when the listing broke off).
TEST_F(ReceiveHostile, Listings) {
  std::string with_line_feed = summary(2, "two\nlines");
  std::string with_controls = summary(1, std::string("x\x1b[2J\x07\x1a\r\0y", 10));
  struct Case {
    const char* name;
    int count;
    std::vector<std::string> lines;
    int result;
    std::string message;               // shown while the client waited, "" for none
    std::vector<std::string> records;  // the first records of "korvel.hdr", bytes 0-75
    int records_kept;
  } cases[] = {
      {"overlong line",
       2,
       {std::string(300, 'o'), summary(1, "short")},
       0,
       "",
       {std::string(76, 'o'), summary(1, "short")},
       2},
      {"short line",
       2,
       {"2 short", summary(1, "fine")},
       0,
       "",
       {"2 short" + std::string(69, ' '), summary(1, "fine")},
       2},
      {"line feed inside",
       2,
       {with_line_feed, summary(1, "next")},
       0,
       "",
       {summary(2, "two lines"), summary(1, "next")},
       2},
      {"control bytes", 1, {with_controls}, 0, "", {summary(1, "x\x1b[2J\x07   y")}, 1},
      {"only the '.'", 3, {}, 0, "", {}, 0},
      {"more lines than counted",
       2,
       {summary(2, "two"), summary(1, "one"), summary(0, "none"), summary(-1, "less")},
       0,
       "",
       {summary(2, "two"), summary(1, "one")},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostilePeer peer([&](const std::string& service, PeerConnection& conn) {
      if (service == "pop") {
        conn.login(c.count);
        conn.finish();
      } else {
        list(conn, c.count, c.lines);
      }
    });
    waits_.clear();
    platform::script_keys({keys::esc});
    EXPECT_EQ(receive_session(), c.result);
    std::string index = read_file("korvel.hdr");
    EXPECT_EQ(index.size(), 78u * c.records_kept);
    EXPECT_EQ(receive_state.record_count, c.records_kept);
    for (size_t k = 0; k < c.records.size(); ++k) {
      EXPECT_EQ(index.substr(78 * k, 76), c.records[k]) << k;
      EXPECT_EQ(index.substr(78 * k + 76, 2), "\r\n");
    }
    // What the list shows is the record's bytes from 10 on, whatever they are.
    for (size_t k = 0; k < c.records.size(); ++k)
      for (int col = 6; col < 72; ++col)
        ASSERT_EQ(char_at(8 + static_cast<int>(k), col), static_cast<uint8_t>(c.records[k][col + 4]));
    for (int r = c.records_kept; r < 12; ++r) EXPECT_EQ(text_at(8 + r, 6, 66), std::string(66, ' '));
    expect_only_receive_files();
  }
}

// More lines than the index holds: the newest 300 are kept, the rest is not acknowledged,
// and the screen says so between the list and the keys.
TEST_F(ReceiveHostile, MoreThanThreeHundredLines) {
  for (int count : {301, 5000}) {
    SCOPED_TRACE(count);
    HostilePeer peer([&](const std::string& service, PeerConnection& conn) {
      if (service == "pop") {
        conn.login(count);
        conn.finish();
      } else {
        list(conn, count, numbered(count));
      }
    });
    std::string note;
    watch([&] { note = trimmed(21); });
    platform::script_keys({keys::end, keys::esc});
    EXPECT_EQ(receive_session(), 0);
    EXPECT_EQ(read_file("korvel.hdr").size(), 300u * 78);
    EXPECT_EQ(receive_state.record_count, 300);
    EXPECT_EQ(note, "Only the newest 300 of " + std::to_string(count) + " messages are listed");
    EXPECT_EQ(waits_.back().top, 288);
    EXPECT_EQ(waits_.back().row, 11);
    EXPECT_EQ(text_at(19, 6, 10), "     Sende");
    // The last record shown is message count - 299, listed 300th.
    std::string last = std::to_string(count - 299) + " ";
    EXPECT_EQ(read_file("korvel.hdr").substr(78 * 299, last.size()), last);
    std::vector<std::string> sent = peer.transcript(2);
    ASSERT_EQ(sent.size(), 2u);
    const std::string& vesk = sent[1];
    int acks = 0;
    for (size_t at = vesk.find("ACK \n"); at != std::string::npos; at = vesk.find("ACK \n", at + 1)) ++acks;
    EXPECT_EQ(acks, 300);
    EXPECT_EQ(vesk.substr(vesk.size() - 6), "QUIT \n");
    expect_only_receive_files();
  }
}

// A mailbox past 16 bits: every row asks for its own message by its full number, for the
// fetch and for the delete, and the opened mark names the position on the host.
TEST_F(ReceiveHostile, NumbersPastSixteenBits) {
  for (int count : {65537, 40000}) {
    SCOPED_TRACE(count);
    HostilePeer peer([&](const std::string& service, PeerConnection& conn) {
      if (service == "vesk") {
        if (!conn.login(count)) return;
        std::string text;
        if (!conn.line(text)) return;
        if (text.rfind("HEAD", 0) != 0) {
          conn.send("+ noted\n");
          conn.finish();
          return;
        }
        for (int n = count; n > count - 3; --n) {
          conn.send(summary(n, "Subject " + std::to_string(n)));
          if (!conn.expect("ACK")) return;
        }
        conn.send(".\n");
        conn.finish();
      } else if (conn.login(count) && conn.expect("READ")) {
        conn.send("=6\n");
        if (!conn.expect("RETR")) return;
        conn.send("Hello\n");
        std::string text;
        while (conn.line(text) && text.rfind("QUIT", 0) != 0) conn.send("+ ok\n");
        conn.send("+ bye\n");
      }
    });
    // View the first row, then delete the second.
    platform::script_keys({keys::f2, keys::esc, keys::down, keys::f6, keys::enter});
    EXPECT_EQ(receive_session(), 1);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    // The peer's two services record their connections in the order they end, not begin.
    std::vector<std::string> sent = peer.transcript(5);
    ASSERT_EQ(sent.size(), 5u);
    for (const std::string& expected :
         {"pop: HELO ann secret \nREAD " + std::to_string(count) + " \nRETR \nACKS \nQUIT \n",
          std::string("vesk: HELO ann secret \nMDFY 1 \nQUIT \n"),
          "pop: HELO ann secret \nREAD " + std::to_string(count - 1) + " \nRETR \nACKD \nQUIT \n"})
      EXPECT_NE(std::find(sent.begin(), sent.end(), expected), sent.end()) << expected;
  }
}

// Listings that break off: the peer closes, or stops answering.
TEST_F(ReceiveHostile, ListingsThatBreakOff) {
  ::setenv("KVHOST_READ_TIMEOUT", "1", 1);
  struct Case {
    const char* name;
    bool stall;
    std::string message;
  } cases[] = {
      {"closed after two lines", false, "Recv Read Error:  '54' on <localhost>," + any_key},
      {"stalls after two lines", true, "Recv Read Error:  '60' on <localhost>," + any_key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostilePeer peer([&](const std::string& service, PeerConnection& conn) {
      if (service == "pop") {
        conn.login(5);
        conn.finish();
        return;
      }
      if (!conn.login(5) || !conn.expect("HEAD")) return;
      conn.send(summary(5, "one"));
      conn.expect("ACK");
      conn.send(summary(4, "two"));
      conn.expect("ACK");
      if (c.stall) conn.finish();  // reads on without a word until the client closes
    });
    waits_.clear();
    platform::script_keys({keys::enter});
    EXPECT_EQ(receive_session(), 0);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    EXPECT_TRUE(shown(c.message)) << messages().back();
    expect_only_receive_files();
  }
}

// Fetches that go wrong: each gives its message and leaves the receive screen; the ones
// that work fill "korvel.rec" with exactly the bytes sent (line feeds as CR LF).
TEST_F(ReceiveHostile, Fetches) {
  ::setenv("KVHOST_READ_TIMEOUT", "1", 1);
  const std::string no_length = "Could not obtain POP2 READ message length," + any_key;
  struct Case {
    const char* name;
    std::string read_reply;
    std::string text = "";
    bool close_early = false, stall = false;
    int result;
    std::string message = "";
    std::string stored = "";
  } cases[] = {
      {.name = "READ reply without '='",
       .read_reply = "+ 12 characters\n",
       .result = 0,
       .message = no_length},
      {.name = "'=' without a digit", .read_reply = "= characters\n", .result = 0, .message = no_length},
      {.name = "=-5", .read_reply = "=-5\n", .result = 0, .message = no_length},
      {.name = "=99999999999", .read_reply = "=99999999999\n", .result = 0, .message = no_length},
      {.name = "closed inside the message",
       .read_reply = "=40 characters in message 1\n",
       .text = "From: a@b\nhalf",
       .close_early = true,
       .result = 0,
       .message = "Recv2 Read Error:  '54' on <localhost>," + any_key},
      {.name = "stalls inside the message",
       .read_reply = "=40\n",
       .text = "From: a@b\nhalf",
       .stall = true,
       .result = 0,
       .message = "Recv2 Read Error:  '60' on <localhost>," + any_key},
      {.name = "=0", .read_reply = "=0 characters in message 1\n", .result = 1},
      {.name = "=N characters in message n",
       .read_reply = "=15 characters in message 1\n",
       .text = "From: a@b\n\nHi.\n",
       .result = 1,
       .stored = "From: a@b\r\n\r\nHi.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pop_logins = 0;
    HostilePeer peer([&](const std::string& service, PeerConnection& conn) {
      if (service == "vesk") {
        list(conn, 1, numbered(1));
      } else if (pop_logins++ == 0) {
        conn.login(1);
        conn.finish();
      } else if (c.stall) {
        if (!conn.login(1) || !conn.expect("READ")) return;
        conn.send(c.read_reply);
        conn.expect("RETR");
        conn.send(c.text);
        conn.finish();
      } else {
        serve_message(conn, 1, c.read_reply, c.text, c.close_early);
      }
    });
    waits_.clear();
    // F2, then Esc for the browser of a fetched message, Esc for the list; a failure takes
    // one key for its message and leaves.
    if (c.result) platform::script_keys({keys::f2, keys::esc, keys::esc});
    else platform::script_keys({keys::f2, keys::enter});
    EXPECT_EQ(receive_session(), 0);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    if (!c.message.empty()) { EXPECT_TRUE(shown(c.message)) << messages().back(); }
    if (c.result) {
      EXPECT_EQ(read_file("korvel.rec"), c.stored);
      std::vector<std::string> sent = peer.transcript(4);
      ASSERT_GE(sent.size(), 3u);
      EXPECT_EQ(sent[2], "pop: HELO ann secret \nREAD 1 \nRETR \nACKS \nQUIT \n");
    }
    expect_only_receive_files();
  }
}

// The mail host's own mode that ends the connection halfway through a message.
TEST_F(ReceiveHostile, MailHostClosesInsideTheMessage) {
  MailHost host(2, {"--misbehave", "close-mid-message"});
  platform::script_keys({keys::f2, keys::enter});
  EXPECT_EQ(receive_session(), 0);
  EXPECT_EQ(platform::scripted_keys_left(), 0u);
  EXPECT_TRUE(shown("Recv2 Read Error:  '54' on <localhost>," + any_key)) << messages().back();
  expect_only_receive_files();
}

// An empty index: F5 and the opened mark write nothing and send no MDFY; Down and End stay
// on the first row; the fetch asks for the message the login counted.
TEST_F(ReceiveHostile, EmptyIndexWritesNothing) {
  HostilePeer peer([&](const std::string& service, PeerConnection& conn) {
    if (service == "vesk") {
      list(conn, 3, {});
    } else {
      serve_message(conn, 3, "=6\n", "Hello\n");
    }
  });
  platform::script_keys({keys::f5, keys::down, keys::end, keys::f2, keys::esc, keys::esc});
  EXPECT_EQ(receive_session(), 0);
  EXPECT_EQ(read_file("korvel.hdr"), "");
  EXPECT_EQ(receive_state.tagged_count, 0);
  for (const Wait& w : waits_) EXPECT_EQ(w.row, 0);
  std::vector<std::string> sent = peer.transcript(3);
  ASSERT_EQ(sent.size(), 3u);  // pop, vesk, pop: no vesk for an MDFY
  EXPECT_NE(sent[2].find("READ 3 \n"), std::string::npos);
  EXPECT_EQ(read_file("korvel.rec"), "Hello\r\n");
}

// A disk that fills up while the index or the message is written: the write is a failure
// with the file's message, never a short file taken for complete.
TEST_F(ReceiveHostile, FullDisk) {
  struct Case {
    const char* file;
    std::string message;
  } cases[] = {
      {"korvel.hdr", "Could not create the 'korvel.hdr' file," + any_key},
      {"korvel.rec", "Could not open the 'korvel.rec' file," + any_key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove("korvel.hdr");
    std::filesystem::remove("korvel.rec");
    std::filesystem::create_symlink("/dev/full", c.file);
    HostilePeer peer([&](const std::string& service, PeerConnection& conn) {
      if (service == "vesk") list(conn, 40, numbered(40));
      else serve_message(conn, 40, "=4000\n", std::string(4000, 'm'));
    });
    waits_.clear();
    platform::script_keys({keys::f2, keys::enter, keys::enter});
    EXPECT_EQ(receive_session(), 0);
    EXPECT_TRUE(shown(c.message)) << messages().back();
  }
}

}  // namespace
