#include <gtest/gtest.h>

#include "platform/console/keyboard.h"

namespace {

TEST(KeyWords, CharactersCarryTheScanCodeOfTheirKey) {
  const std::pair<unsigned char, uint16_t> cases[] = {
      {'a', 0x1E61},  {'A', 0x1E41},  {'s', 0x1F73},  {'S', 0x1F53},  {'q', 0x1071},  {'m', 0x326D},
      {'1', 0x0231},  {'!', 0x0221},  {'0', 0x0B30},  {')', 0x0B29},  {'-', 0x0C2D},  {'_', 0x0C5F},
      {' ', 0x3920},  {'/', 0x352F},  {'?', 0x353F},  {'\\', 0x2B5C}, {'~', 0x297E},  {';', 0x273B},
      {0x1B, 0x011B}, {'\r', 0x1C0D}, {'\n', 0x1C0D}, {'\t', 0x0F09}, {0x7F, 0x0E08}, {'\b', 0x0E08},
      {0x01, 0x1E01}, {0x03, 0x2E03}, {0x1A, 0x2C1A}, {0x82, 0x0082},
  };
  for (auto [character, word] : cases)
    EXPECT_EQ(platform::key_word_for_character(character), word) << int(character);
}

TEST(KeyWords, ScriptIsConsumedInOrderThenRunsDry) {
  platform::clear_scripted_keys();
  platform::script_keys({platform::keys::shift_up, platform::keys::f10});
  platform::script_text("y\r");
  EXPECT_EQ(platform::scripted_keys_left(), 4u);
  EXPECT_EQ(platform::read_key(), 0x4838);
  EXPECT_EQ(platform::read_key(), 0x4400);
  EXPECT_EQ(platform::read_key(), 0x1579);
  EXPECT_EQ(platform::read_key(), 0x1C0D);
  EXPECT_THROW(platform::read_key(), platform::KeyScriptRanDry);
}

}  // namespace
