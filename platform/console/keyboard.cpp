/*
 * Builds key words from characters and hands out one key per read. The script functions append to
 * a shared queue that read_key empties from the front, and the terminal is asked only when that
 * queue is empty. Scripted text goes through the same character conversion that the key decoder
 * uses for typed input.
 */
#include "platform/console/keyboard.h"

#include <deque>

#include "platform/console/terminal.h"
#include "platform/dos/interrupt.h"

namespace platform {

namespace {

struct KeyScript {
  std::deque<uint16_t> words;
  std::function<void()> observer;
};

KeyScript key_script;

// Scan codes of the US keyboard, indexed by the unshifted and shifted characters of each key.
uint8_t scan_code_for(unsigned char c) {
  // The index of a pair gives the scan code: '#' is in pair 2, so it gets 0x02 + 2 = 0x04.
  static const char* const rows[] = {
      "1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+",  // 0x02-0x0D
  };
  for (int i = 0; i < 12; ++i)
    if (c == static_cast<unsigned char>(rows[i][0]) || c == static_cast<unsigned char>(rows[i][1]))
      return static_cast<uint8_t>(0x02 + i);
  static const char top[] = "qwertyuiop[]";     // 0x10-0x1B
  static const char middle[] = "asdfghjkl;'`";  // 0x1E-0x29
  static const char bottom[] = "zxcvbnm,./";    // 0x2C-0x35
  // Each shifted string must match its unshifted one in length and order, since one index reads
  // both: 'e' and 'E' are at 2 and give 0x12.
  static const char top_shift[] = "QWERTYUIOP{}";
  static const char middle_shift[] = "ASDFGHJKL:\"~";
  static const char bottom_shift[] = "ZXCVBNM<>?";
  for (int i = 0; top[i]; ++i)
    if (c == static_cast<unsigned char>(top[i]) || c == static_cast<unsigned char>(top_shift[i]))
      return static_cast<uint8_t>(0x10 + i);
  for (int i = 0; middle[i]; ++i)
    if (c == static_cast<unsigned char>(middle[i]) || c == static_cast<unsigned char>(middle_shift[i]))
      return static_cast<uint8_t>(0x1E + i);
  for (int i = 0; bottom[i]; ++i)
    if (c == static_cast<unsigned char>(bottom[i]) || c == static_cast<unsigned char>(bottom_shift[i]))
      return static_cast<uint8_t>(0x2C + i);
  if (c == '\\' || c == '|') return 0x2B;
  if (c == ' ') return 0x39;
  return 0;
}

}  // namespace

KeyScriptRanDry::KeyScriptRanDry()
    : std::logic_error("get_key: the scripted keyboard ran dry and there is no terminal") {}

uint16_t key_word_for_character(unsigned char c) {
  switch (c) {
    case 0x1B:
      return keys::esc;
    case '\r':
    case '\n':
      return keys::enter;
    case '\b':
    case 0x7F:
      return keys::backspace;
    case '\t':
      return keys::tab;
    default:
      break;
  }
  // Control characters take the scan code of their letter: 3 becomes 'c', scan code 0x2E, so the
  // word is 0x2E03. Backspace, Tab, line feed and Enter also lie in this range and have been dealt
  // with above.
  if (c >= 1 && c <= 26) return static_cast<uint16_t>(scan_code_for('a' + c - 1) << 8 | c);
  return static_cast<uint16_t>(scan_code_for(c) << 8 | c);
}

void script_keys(std::initializer_list<uint16_t> words) {
  key_script.words.insert(key_script.words.end(), words.begin(), words.end());
}

void script_keys(const std::vector<uint16_t>& words) {
  key_script.words.insert(key_script.words.end(), words.begin(), words.end());
}

void script_text(const char* text) {
  for (; *text; ++text) key_script.words.push_back(key_word_for_character(static_cast<unsigned char>(*text)));
}

std::size_t scripted_keys_left() { return key_script.words.size(); }

void clear_scripted_keys() { key_script.words.clear(); }

void on_key_wait(std::function<void()> observer) { key_script.observer = std::move(observer); }

uint16_t read_key() {
  poll_interrupt();
  // The observer runs before the queue is checked, so keys it scripts can satisfy this same wait.
  if (key_script.observer) key_script.observer();
  if (!key_script.words.empty()) {
    uint16_t word = key_script.words.front();
    key_script.words.pop_front();
    return word;
  }
  if (!terminal_active()) throw KeyScriptRanDry();
  for (;;) {
    uint16_t word = terminal_read_key();
    // terminal_read_key gives 0 when an interrupt is pending. Polling before the test runs the
    // interrupt routine in that case, and the loop then goes on waiting.
    poll_interrupt();
    if (word != 0) return word;
  }
}

}  // namespace platform
