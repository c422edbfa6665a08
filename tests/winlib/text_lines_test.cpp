// The lines the browser finds on demand, compared with the former whole-file loader on files
// made for the purpose: every line's text, and which line is the last, whether the lines are
// asked for in order or out of it (after the pages that held them have left the cache).
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "whole_file_loader.h"
#include "winlib/text_lines.h"

namespace {

constexpr std::int64_t page = FilePages::page_size;

// A few MB of lines of every shape, in a fixed pseudo-random order: lengths around the cut,
// CR LF and LF, lone CRs, tabs, zero bytes and the upper half.
std::string mixed_text(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<size_t> lengths = {0, 1, 40, 80, 254, 255, 256, 509, 510, 511, 600, 3000};
  std::string text;
  while (text.size() < size) {
    const size_t length = random() % 4 == 0 ? lengths[random() % lengths.size()] : random() % 120;
    for (size_t i = 0; i < length; ++i) {
      const auto pick = random() % 40;
      text += pick == 0   ? '\t'
              : pick == 1 ? '\r'
              : pick == 2 ? '\0'
              : pick == 3 ? '\xE9'
                          : char('a' + pick % 26);
    }
    text += random() % 2 ? "\r\n" : "\n";
  }
  return text;
}

// The text as the browser uses it: up to its terminator.
std::string shown(const std::string& line) { return std::string(line.c_str()); }

class TextLinesTest : public ::testing::Test {
 protected:
  TempDir dir;

  std::vector<std::string> oracle(const std::string& path) {
    std::vector<std::string> lines;
    EXPECT_TRUE(load_whole_file(path.c_str(), lines));
    return lines;
  }

  // Asks for the lines in the given order and checks each against the oracle.
  void compare(const std::string& path, const std::vector<std::int64_t>& order) {
    const std::vector<std::string> expected = oracle(path);
    TextLines lines;
    ASSERT_TRUE(lines.reserve());
    ASSERT_TRUE(lines.open(path.c_str()));
    char text[TextLines::longest_line + 1];
    for (std::int64_t n : order) {
      ASSERT_TRUE(lines.exists(n)) << "line " << n << " of " << expected.size();
      lines.copy(n, text);
      ASSERT_EQ(std::string(text), shown(expected[n])) << "line " << n;
      ASSERT_EQ(lines.is_last(n), n + 1 == std::int64_t(expected.size())) << "line " << n;
    }
    EXPECT_FALSE(lines.exists(std::int64_t(expected.size())));
    EXPECT_FALSE(lines.lost());
  }

  void compare_in_order(const std::string& path) {
    std::vector<std::int64_t> order(oracle(path).size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = std::int64_t(i);
    compare(path, order);
  }
};

TEST_F(TextLinesTest, SameLinesAsTheWholeFileLoader) {
  const std::string x255(255, 'x');
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty file", ""},
      {"one line without a line feed", "abc"},
      {"a final line feed makes an empty last line", "abc\n"},
      {"CR LF and LF", "one\r\ntwo\nthree\r\n"},
      {"lone CRs are characters, CR CR LF keeps one", "a\rb\r\r\nc\r"},
      {"tabs and codes", "\ta\tb\x01\x7f\xff\r\n\x1b[2J"},
      {"255 is one line, 256 two", x255 + "\n" + x255 + "y\n"},
      {"255 before CR LF is one line", x255 + "\r\nz"},
      {"a lone CR as the 256th character starts a part", x255 + "\rq\n"},
      {"510, 511 and 600",
       std::string(510, 'a') + "\n" + std::string(511, 'b') + "\n" + std::string(600, 'c')},
      {"255 at the end of the file makes no empty part", x255},
      {"Ctrl-Z ends the text",
       "kept\r\nalso\x1a"
       "never\r\nshown\r\n"},
      {"Ctrl-Z first",
       "\x1a"
       "after"},
      {"Ctrl-Z after a CR", "a\r\x1a\n"},
      {"CR LF across a page boundary", std::string(page - 1, 'p') + "\r\nnext"},
      {"a cut across a page boundary", std::string(page - 100, 'q') + "\n" + std::string(700, 'r')},
      {"zero bytes end what is shown", std::string("ab\0cd\r\n\0\n", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("case.txt", c.bytes);
    compare_in_order(dir / "case.txt");
  }
}

TEST_F(TextLinesTest, LinesAskedForOutOfOrderAfterTheirPagesLeftTheCache) {
  // Three times the cache: the last line first, then the rest backwards and scattered.
  dir.write("mixed.txt", mixed_text(3 * FilePages::page_count * page, 7));
  const std::int64_t count = std::int64_t(oracle(dir / "mixed.txt").size());
  ASSERT_GT(count, 20000);
  std::vector<std::int64_t> order = {count - 1};
  for (std::int64_t n = count - 1; n >= 0; n -= 97) order.push_back(n);
  std::mt19937 random(3);
  for (int i = 0; i < 3000; ++i) order.push_back(std::int64_t(random() % count));
  compare(dir / "mixed.txt", order);
  compare_in_order(dir / "mixed.txt");
}

TEST_F(TextLinesTest, AShorterFileIsLost) {
  const auto opened = [&](const char* name) {
    auto lines = std::make_unique<TextLines>();
    EXPECT_TRUE(lines->reserve());
    EXPECT_TRUE(lines->open((dir / name).c_str()));
    return lines;
  };
  // Found while reading on ...
  dir.write("long.txt", mixed_text(4 * page, 1));
  auto lines = opened("long.txt");
  ASSERT_TRUE(lines->exists(10));
  ASSERT_EQ(::truncate((dir / "long.txt").c_str(), 100), 0);
  EXPECT_FALSE(lines->exists(1000000));
  EXPECT_TRUE(lines->lost());

  // ... or when the file is looked at again (after the shell).
  lines = opened("long.txt");
  ASSERT_EQ(::truncate((dir / "long.txt").c_str(), 50), 0);
  lines->reread();
  EXPECT_TRUE(lines->lost());

  // A file that grew keeps the size it had at open.
  dir.write("grows.txt", "one\n");
  lines = opened("grows.txt");
  dir.write("grows.txt", "one\ntwo\n");
  lines->reread();
  EXPECT_FALSE(lines->lost());
  EXPECT_TRUE(lines->is_last(1));
}

TEST_F(TextLinesTest, AnIndexWithoutMemoryEndsWhereItStopped) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "line " + std::to_string(i) + "\r\n";
  dir.write("many.txt", text);
  TextLines lines;
  ASSERT_TRUE(lines.reserve());
  lines.starts().set_chunk_limit(1);
  ASSERT_TRUE(lines.open((dir / "many.txt").c_str()));
  const std::int64_t last = LineStarts::chunk_lines - 1;
  EXPECT_TRUE(lines.is_last(last));
  char buffer[TextLines::longest_line + 1];
  lines.copy(last, buffer);
  EXPECT_EQ(std::string(buffer), "line " + std::to_string(last));
  EXPECT_FALSE(lines.lost());
}

}  // namespace
