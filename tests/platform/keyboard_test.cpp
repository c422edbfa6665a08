/*
 * Pins down the 16-bit key words and the scripted keyboard that other tests type on. The first two
 * tests compare names and characters with literal words; the third queues keys and text in one
 * script and reads them back until it is empty.
 */
#include <gtest/gtest.h>

#include "platform/console/keyboard.h"

namespace {

namespace keys = platform::keys;

// The one place the BIOS words are written out: every other test names its keys.
TEST(KeyWords, EachNameIsItsBiosWord) {
  // The high byte is the scan code and the low byte the character. A shifted arrow keeps its scan
  // code but carries a digit: up is 0x4800, shift_up 0x4838 with '8' (0x38) in the low byte.
  const std::pair<uint16_t, uint16_t> cases[] = {
      {keys::esc, 0x011B},         {keys::enter, 0x1C0D},      {keys::backspace, 0x0E08},
      {keys::tab, 0x0F09},         {keys::shift_tab, 0x0F00},  {keys::f1, 0x3B00},
      {keys::f2, 0x3C00},          {keys::f3, 0x3D00},         {keys::f4, 0x3E00},
      {keys::f5, 0x3F00},          {keys::f6, 0x4000},         {keys::f7, 0x4100},
      {keys::f8, 0x4200},          {keys::f9, 0x4300},         {keys::f10, 0x4400},
      {keys::home, 0x4700},        {keys::up, 0x4800},         {keys::page_up, 0x4900},
      {keys::left, 0x4B00},        {keys::right, 0x4D00},      {keys::end, 0x4F00},
      {keys::down, 0x5000},        {keys::page_down, 0x5100},  {keys::ins, 0x5200},
      {keys::del, 0x5300},         {keys::shift_up, 0x4838},   {keys::shift_left, 0x4B34},
      {keys::shift_right, 0x4D36}, {keys::shift_down, 0x5032},
  };
  for (auto [name, word] : cases) EXPECT_EQ(name, word);
}

TEST(KeyWords, CharactersCarryTheScanCodeOfTheirKey) {
  // 'a' and 'A' share scan code 0x1E and differ in the low byte; control character 0x01 has that
  // scan code too. 0x82 belongs to no key here, so its high byte is 0.
  const std::pair<unsigned char, uint16_t> cases[] = {
      {'a', 0x1E61},       {'A', 0x1E41},     {'s', 0x1F73},           {'S', 0x1F53},
      {'q', 0x1071},       {'m', 0x326D},     {'1', 0x0231},           {'!', 0x0221},
      {'0', 0x0B30},       {')', 0x0B29},     {'-', 0x0C2D},           {'_', 0x0C5F},
      {' ', 0x3920},       {'/', 0x352F},     {'?', 0x353F},           {'\\', 0x2B5C},
      {'~', 0x297E},       {';', 0x273B},     {0x1B, keys::esc},       {'\r', keys::enter},
      {'\n', keys::enter}, {'\t', keys::tab}, {0x7F, keys::backspace}, {'\b', keys::backspace},
      {0x01, 0x1E01},      {0x03, 0x2E03},    {0x1A, 0x2C1A},          {0x82, 0x0082},
  };
  for (auto [character, word] : cases)
    EXPECT_EQ(platform::key_word_for_character(character), word) << int(character);
}

TEST(KeyWords, ScriptIsConsumedInOrderThenRunsDry) {
  // Keys still queued from elsewhere would upset the count of four below.
  platform::clear_scripted_keys();
  platform::script_keys({keys::shift_up, keys::f10});
  platform::script_text("y\r");
  EXPECT_EQ(platform::scripted_keys_left(), 4u);
  EXPECT_EQ(platform::read_key(), keys::shift_up);
  EXPECT_EQ(platform::read_key(), keys::f10);
  EXPECT_EQ(platform::read_key(), 0x1579);
  EXPECT_EQ(platform::read_key(), keys::enter);
  // A fifth read throws instead of waiting for a real key, so a script that is too short fails the
  // test rather than hanging it.
  EXPECT_THROW(platform::read_key(), platform::KeyScriptRanDry);
}

}  // namespace
