#include "client/send/dot_stuffing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text cut into the given chunks, each stuffed and the results joined.
std::string stuffed(const std::vector<std::string>& chunks) {
  DotStuffing stuffing;
  std::string out;
  for (const std::string& chunk : chunks) {
    std::string buffer(chunk.size() * 2 + 1, '\0');
    buffer.resize(stuffing.apply(chunk.data(), chunk.size(), buffer.data()));
    out += buffer;
  }
  return out;
}

TEST(DotStuffing, ALineBeginningWithADotGetsOneMore) {
  const struct {
    std::vector<std::string> chunks;
    std::string sent;
  } cases[] = {
      {{".\n"}, "..\n"},
      {{"a\n.\nb\n"}, "a\n..\nb\n"},
      {{"a.b\n..x\n"}, "a.b\n...x\n"},
      {{"a\n", ".b"}, "a\n..b"},  // the line starts where the next chunk begins
      {{"a", ".b"}, "a.b"},       // not a line start
      {{"\n"}, "\n"},
      {{std::string("\0.\n.", 4)}, std::string("\0.\n..", 5)},
      {{"x\r\n.y"}, "x\r\n..y"},
  };
  for (const auto& c : cases) EXPECT_EQ(stuffed(c.chunks), c.sent);
}

TEST(DotStuffing, TheWorstChunkFitsTheRoomGiven) {
  std::string chunk = ".";
  while (chunk.size() < 512) chunk += chunk.size() % 2 ? "\n" : ".";
  chunk.resize(512);
  DotStuffing stuffing;
  std::vector<char> out(512 + 256 + 1);
  EXPECT_LE(stuffing.apply(chunk.data(), chunk.size(), out.data()), out.size());
}

}  // namespace
