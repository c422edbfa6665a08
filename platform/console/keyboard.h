// The keyboard BIOS: key words with the scan code in the high byte and the character in the
// low byte. On the terminal they come from curses input; in unit tests from a script of
// key words, which a wait consumes first. A wait with an empty script and no terminal is a
// fault in the test and fails loudly instead of hanging.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace platform {

namespace keys {
constexpr uint16_t esc = 0x011B, enter = 0x1C0D, backspace = 0x0E08, tab = 0x0F09, shift_tab = 0x0F00;
constexpr uint16_t f1 = 0x3B00, f2 = 0x3C00, f3 = 0x3D00, f4 = 0x3E00, f5 = 0x3F00, f6 = 0x4000, f7 = 0x4100,
                   f8 = 0x4200, f9 = 0x4300, f10 = 0x4400;
constexpr uint16_t home = 0x4700, up = 0x4800, page_up = 0x4900, left = 0x4B00, right = 0x4D00, end = 0x4F00,
                   down = 0x5000, page_down = 0x5100, ins = 0x5200, del = 0x5300;
constexpr uint16_t shift_up = 0x4838, shift_left = 0x4B34, shift_right = 0x4D36, shift_down = 0x5032;
}  // namespace keys

// Keyboard service 0x00: waits for a key and returns its word. The terminal is brought up
// to date first; an interrupt key runs the interrupt routine.
uint16_t read_key();

// The key word a PC keyboard gives for a character typed on it (scan code of the key that
// carries it); characters no key carries get scan code 0.
uint16_t key_word_for_character(unsigned char character);

// The scripted keyboard for tests: key words, or the characters of a text, queued in order.
void script_keys(std::initializer_list<uint16_t> words);
void script_keys(const std::vector<uint16_t>& words);
void script_text(const char* text);
std::size_t scripted_keys_left();
void clear_scripted_keys();

// Called at every wait for a key, before the key is taken: lets a test look at the screen
// while a window is up. An empty function removes it.
void on_key_wait(std::function<void()> observer);

// Thrown by read_key when a test's script has run dry.
struct KeyScriptRanDry : std::logic_error {
  KeyScriptRanDry();
};

}  // namespace platform
