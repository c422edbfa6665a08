/*
 * Draws the text page held in display memory on the host's terminal through curses and turns the
 * terminal's keys into 16-bit key words. One Terminal object holds all the state: terminal_start
 * makes it active, and flush, release, reclaim, bell and stop do nothing before that, while
 * terminal_read_key has no such check and counts on a started terminal. Drawing goes through
 * render_page, which compares the page with a shadow copy and redraws only the cells that differ.
 * The terminal is put back either by terminal_stop, which also runs at exit, or by a signal
 * handler that writes bytes prepared at start.
 */
#include "platform/terminal.h"

// Must stand before curses.h, which may otherwise leave out the wide-character calls used below,
// such as mvwadd_wch and wget_wch.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/interrupt.h"
#include "platform/keyboard.h"

namespace platform {

namespace {

struct Terminal {
  bool active = false;
  // Means something only while active is set: curses has given the terminal up for a time and will
  // take it back.
  bool released = false;
  // The size notice is on the screen in place of the page; keys are dropped meanwhile and no page
  // is left behind at stop.
  bool too_small = false;
  bool colour = false;
  bool sixteen_colours = false;
  bool exit_hook_installed = false;
  bool have_saved_modes = false;
  termios saved_modes{};
  uint8_t shadow[visible_page_bytes] = {};
  // False makes the next render_page erase the window and draw each cell again, whatever the
  // shadow holds.
  bool shadow_valid = false;
  // What a fatal signal writes to put the terminal back; built while curses is up, since
  // the handler may only call write().
  char restore_sequence[256] = {};
  std::size_t restore_length = 0;
};

Terminal terminal;

// DOS colour numbers in order: black, blue, green, cyan, red, magenta, brown, light grey.
const short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// The same colours as the SGR digits of an ANSI terminal, for the screen left behind at exit.
const int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string
// capability; both are skipped. A text that does not fit is left out whole, so the sequence cannot
// end in half an escape.
void append_restore(const char* capability) {
  char* text = tigetstr(const_cast<char*>(capability));
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
  std::size_t length = std::strlen(text);
  if (terminal.restore_length + length >= sizeof terminal.restore_sequence) return;
  std::memcpy(terminal.restore_sequence + terminal.restore_length, text, length);
  terminal.restore_length += length;
}

// Puts the terminal back, then restores the default action and raises the signal again, so the
// process still ends by that signal and its parent sees the true cause. The signal is blocked
// while its handler runs, so the raised one arrives on return.
extern "C" void restore_on_signal(int signal_number) {
  if (terminal.active) {
    if (terminal.have_saved_modes) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_modes);
    ssize_t ignored = write(STDOUT_FILENO, terminal.restore_sequence, terminal.restore_length);
    (void)ignored;
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_signal_restore() {
  struct sigaction action {};
  action.sa_handler = restore_on_signal;
  sigemptyset(&action.sa_mask);
  // The handler serves once per signal: a second fault inside it meets the default action instead
  // of looping.
  action.sa_flags = SA_RESETHAND;
  for (int signal_number : {SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaction(signal_number, &action, nullptr);
}

// Has to run before newterm, since curses takes its character encoding from the locale.
void use_utf8_locale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  // Replaces only the character type; the other categories stay as the user's environment sets
  // them.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

void set_up_colours() {
  terminal.colour = has_colors();
  if (!terminal.colour) return;
  start_color();
  // Pair 0 is the terminal's default, so pairs start at 1. The highest is 1 + 7 * 16 + 15 = 128,
  // which takes 129 pairs.
  terminal.sixteen_colours = COLORS >= 16 && COLOR_PAIRS >= 129;
  for (int background = 0; background < 8; ++background) {
    if (terminal.sixteen_colours) {
      for (int foreground = 0; foreground < 16; ++foreground)
        init_pair(static_cast<short>(1 + background * 16 + foreground),
                  static_cast<short>(curses_colour[foreground & 7] + (foreground & 8)),
                  curses_colour[background]);
    } else {
      for (int foreground = 0; foreground < 8; ++foreground)
        init_pair(static_cast<short>(1 + background * 8 + foreground), curses_colour[foreground],
                  curses_colour[background]);
    }
  }
}

// Only changes the curses window; render_page sends it out. Attribute 0x1F splits into foreground
// 15 and background 1: pair 1 + 16 + 15 = 32 with sixteen colours, otherwise pair 1 + 8 + 7 = 16
// with bold for the bright bit. The pair formulas must match those in set_up_colours.
void draw_cell(int row, int column, uint8_t character, uint8_t attribute) {
  wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyphs[character]), 0};
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  attr_t attributes = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (terminal.sixteen_colours) {
    pair = static_cast<short>(1 + background * 16 + foreground);
  } else {
    if (foreground & 8) attributes |= A_BOLD;
    // Without colour, a background numbered above the foreground counts as reverse video: 0x70 is
    // reversed, 0x07 is not.
    if (terminal.colour)
      pair = static_cast<short>(1 + background * 8 + (foreground & 7));
    else if (background > (foreground & 7))
      attributes |= A_REVERSE;
  }
  cchar_t cell;
  setcchar(&cell, glyph, attributes, pair, nullptr);
  mvwadd_wch(stdscr, row, column, &cell);
}

void show_size_notice(int rows, int columns) {
  werase(stdscr);
  char text[200];
  std::snprintf(text, sizeof text,
                "This screen needs at least 80 columns and 25 rows; the terminal has %d "
                "columns and %d rows. Please make it larger.",
                columns, rows);
  int length = static_cast<int>(std::strlen(text));
  // A width of at least 1 keeps the loop below advancing.
  int width = columns > 0 ? columns : 1;
  for (int start = 0, row = 0; start < length && row < rows; start += width, ++row)
    mvwaddnstr(stdscr, row, 0, text + start, width);
  curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
}

void render_page() {
  const uint8_t* memory = display_memory();
  int rows = 0, columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows < page_rows || columns < page_columns) {
    show_size_notice(rows, columns);
    terminal.too_small = true;
    // The notice has overwritten the window, so the page must be drawn in full once there is room
    // again.
    terminal.shadow_valid = false;
    return;
  }
  if (terminal.too_small || !terminal.shadow_valid) werase(stdscr);
  terminal.too_small = false;
  for (int row = 0; row < page_rows; ++row)
    for (int column = 0; column < page_columns; ++column) {
      std::size_t at = static_cast<std::size_t>(row * row_stride + column * 2);
      if (terminal.shadow_valid && terminal.shadow[at] == memory[at] &&
          terminal.shadow[at + 1] == memory[at + 1])
        continue;
      draw_cell(row, column, memory[at], memory[at + 1]);
    }
  std::memcpy(terminal.shadow, memory, visible_page_bytes);
  terminal.shadow_valid = true;
  // The cursor is placed after the cells, because drawing them moves it. A position outside the
  // page hides it.
  int cursor_r = cursor_row(), cursor_c = cursor_column();
  if (cursor_r >= 0 && cursor_r < page_rows && cursor_c >= 0 && cursor_c < page_columns) {
    curs_set(1);
    wmove(stdscr, cursor_r, cursor_c);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

// After curses has given the terminal back, leave the last page on it as a DOS program
// leaves its screen: a cleared screen stays clear, anything else stays readable.
void leave_page_behind() {
  if (terminal.too_small) return;
  const uint8_t* memory = display_memory();
  bool blank = true;
  for (std::size_t at = 0; at < visible_page_bytes && blank; at += 2) {
    uint8_t character = memory[at];
    // These three codes count as empty. A coloured background still makes the page non-blank, but
    // the foreground does not matter.
    bool empty = character == 0 || character == ' ' || character == 0xFF;
    blank = empty && ((memory[at + 1] >> 4) & 0x07) == 0;
  }
  std::string out;
  if (blank) {
    out = "\033[0m\033[H\033[2J";
  } else {
    // No attribute byte equals -1, so the first cell always sets its colours.
    int last = -1;
    for (int row = 0; row < page_rows; ++row) {
      out += "\033[" + std::to_string(row + 1) + ";1H";
      for (int column = 0; column < page_columns; ++column) {
        std::size_t at = static_cast<std::size_t>(row * row_stride + column * 2);
        int attribute = memory[at + 1];
        // A colour sequence is written only on a change. For 0x1F it is 0;97;44 (90 + 7 and 40 +
        // 4); the leading 0 ends an earlier blink.
        if (attribute != last) {
          int foreground = attribute & 0x0F;
          out += "\033[0;";
          out += std::to_string((foreground & 8 ? 90 : 30) + ansi_colour[foreground & 7]);
          out += ";" + std::to_string(40 + ansi_colour[(attribute >> 4) & 7]);
          if (attribute & 0x80) out += ";5";
          out += "m";
          last = attribute;
        }
        char32_t glyph = cp437_glyphs[memory[at]];
        // Encodes the glyph as UTF-8 by hand, for code points below 0x10000: U+2588 becomes E2 96
        // 88.
        if (glyph < 0x80) {
          out += static_cast<char>(glyph);
        } else if (glyph < 0x800) {
          out += static_cast<char>(0xC0 | (glyph >> 6));
          out += static_cast<char>(0x80 | (glyph & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (glyph >> 12));
          out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (glyph & 0x3F));
        }
      }
    }
    out += "\033[0m\033[25;1H\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// Function keys carry their scan code in the high byte and 0 in the low one: F3 gives 0x3B + 2, so
// 0x3D00. A result of 0 means no known key, and terminal_read_key skips it.
uint16_t key_word_for_curses_key(wint_t key) {
  if (key >= static_cast<wint_t>(KEY_F(1)) && key <= static_cast<wint_t>(KEY_F(10)))
    return static_cast<uint16_t>((0x3B + (key - KEY_F(1))) << 8);
  if (key >= static_cast<wint_t>(KEY_F(13)) && key <= static_cast<wint_t>(KEY_F(22)))
    return static_cast<uint16_t>((0x54 + (key - KEY_F(13))) << 8);  // Shift-F1..F10
  switch (key) {
    case KEY_F(11): return 0x8500;
    case KEY_F(12): return 0x8600;
    case KEY_UP: return keys::up;
    case KEY_DOWN: return keys::down;
    case KEY_LEFT: return keys::left;
    case KEY_RIGHT: return keys::right;
    case KEY_HOME: case KEY_A1: return keys::home;
    case KEY_END: case KEY_C1: return keys::end;
    case KEY_PPAGE: case KEY_A3: return keys::page_up;
    case KEY_NPAGE: case KEY_C3: return keys::page_down;
    case KEY_B2: return 0x4C00;
    case KEY_IC: return keys::ins;
    case KEY_DC: return keys::del;
    case KEY_BTAB: return keys::shift_tab;
    case KEY_BACKSPACE: return keys::backspace;
    case KEY_ENTER: return keys::enter;
    case KEY_SR: return keys::shift_up;
    case KEY_SF: return keys::shift_down;
    case KEY_SLEFT: return keys::shift_left;
    case KEY_SRIGHT: return keys::shift_right;
    default: break;
  }
  // Keys the terminal description knows only by an extended name (Shift plus an arrow).
  const char* name = keyname(static_cast<int>(key));
  if (name == nullptr) return 0;
  if (std::strcmp(name, "kUP") == 0) return keys::shift_up;
  if (std::strcmp(name, "kDN") == 0) return keys::shift_down;
  if (std::strcmp(name, "kLFT") == 0) return keys::shift_left;
  if (std::strcmp(name, "kRIT") == 0) return keys::shift_right;
  return 0;
}

// Beyond ASCII the word is the bare code page 437 code with a zero high byte; a character without
// one gives 0 and is dropped.
uint16_t key_word_for_wide_character(wint_t character) {
  if (character == 0) return 0x0300;  // Ctrl-@
  if (character < 0x80) return key_word_for_character(static_cast<unsigned char>(character));
  int code = cp437_code_for(static_cast<char32_t>(character));
  return code < 0 ? 0 : static_cast<uint16_t>(code);
}

}  // namespace

bool terminal_present() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool terminal_active() { return terminal.active; }

void terminal_start() {
  if (terminal.active) return;
  use_utf8_locale();
  // Taken before newterm, which changes the modes.
  terminal.have_saved_modes = tcgetattr(STDIN_FILENO, &terminal.saved_modes) == 0;
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    const char* name = std::getenv("TERM");
    std::fprintf(stderr, "cannot use the terminal type '%s'\n", name ? name : "");
    std::exit(1);
  }
  cbreak();  // Ctrl-C and Ctrl-\ stay signals for the interrupt routine
  noecho();
  // Enter then arrives as a carriage return, not translated to a newline.
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // Milliseconds to wait after an Esc byte for the rest of a key sequence before it counts as the
  // Esc key.
  set_escdelay(50);
  // Terminals that ignore the keypad-transmit switch send the cursor keys in their normal
  // form; take those too.
  const std::pair<const char*, int> normal_forms[] = {
      {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
      {"\033[H", KEY_HOME}, {"\033[F", KEY_END},  {"\033OA", KEY_UP},    {"\033OB", KEY_DOWN},
      {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT}, {"\033OH", KEY_HOME},  {"\033OF", KEY_END},
      {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END}, {"\033[Z", KEY_BTAB}};
  // Adds only sequences curses does not know yet, so the terminal's own description wins.
  for (auto [sequence, code] : normal_forms)
    if (key_defined(sequence) == 0) define_key(sequence, code);
  // Short waits so that an interrupt key or a resize is seen promptly while a key is awaited.
  wtimeout(stdscr, 100);
  // Ctrl-S and Ctrl-Q are keys here, not flow control.
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    // Records the changed modes as the program's, so that reset_prog_mode in terminal_reclaim
    // brings them back too.
    def_prog_mode();
  }
  set_up_colours();
  terminal.restore_length = 0;
  append_restore("sgr0");
  append_restore("cnorm");
  append_restore("rmkx");
  append_restore("rmcup");
  // Set once the restore sequence is complete and before the handlers go in, since
  // restore_on_signal relies on both.
  terminal.active = true;
  terminal.released = false;
  terminal.shadow_valid = false;
  install_signal_restore();
  // The terminal may be started again after a stop, but the exit hook is registered once.
  if (!terminal.exit_hook_installed) {
    terminal.exit_hook_installed = true;
    std::atexit(terminal_stop);
  }
  render_page();
}

void terminal_flush() {
  if (!terminal.active || terminal.released) return;
  render_page();
}

// Draws the latest page first, then lets curses restore the terminal; terminal_flush does nothing
// until terminal_reclaim.
void terminal_release() {
  if (!terminal.active || terminal.released) return;
  render_page();
  endwin();
  terminal.released = true;
}

void terminal_reclaim() {
  if (!terminal.active || !terminal.released) return;
  terminal.released = false;
  reset_prog_mode();
  // Others may have written on the screen meanwhile, so curses must repaint it from nothing rather
  // than trust its own record.
  clearok(curscr, TRUE);
  terminal.shadow_valid = false;
  render_page();
}

// A second call, such as the exit hook after an explicit stop, returns at once. endwin comes
// before leave_page_behind because leaving curses may switch screens, which would take the page
// away.
void terminal_stop() {
  if (!terminal.active) return;
  if (!terminal.released) render_page();
  endwin();
  terminal.active = false;
  terminal.released = false;
  leave_page_behind();
  if (terminal.have_saved_modes) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_modes);
}

void terminal_bell() {
  if (!terminal.active || terminal.released) return;
  beep();
}

// Waits for a key and returns its word, or 0 when an interrupt is pending, which is left for the
// caller to act on.
unsigned short terminal_read_key() {
  render_page();
  for (;;) {
    if (interrupt_pending()) return 0;
    wint_t key = 0;
    int kind = wget_wch(stdscr, &key);
    if (kind == ERR) continue;  // the short wait ran out, or a signal came
    uint16_t word = 0;
    if (kind == KEY_CODE_YES) {
      if (key == static_cast<wint_t>(KEY_RESIZE)) {
        // A new size upsets what is on the screen, so the whole page, or the size notice, is drawn
        // again.
        terminal.shadow_valid = false;
        render_page();
        continue;
      }
      word = key_word_for_curses_key(key);
    } else {
      word = key_word_for_wide_character(key);
    }
    // Under the size notice the user cannot see what a key would act on, so it is thrown away.
    if (terminal.too_small || word == 0) continue;
    return word;
  }
}

}  // namespace platform
