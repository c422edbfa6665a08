#include "platform/console/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <langinfo.h>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/cp437.h"
#include "platform/console/display.h"
#include "platform/console/key_decoder.h"
#include "platform/console/keyboard.h"
#include "platform/dos/interrupt.h"
#include "platform/dos/running_children.h"
#include "platform/dos/terminal_hooks.h"
#include "platform/dos/wait.h"

namespace platform {

namespace {

struct Terminal {
  bool active = false;
  bool released = false;
  bool too_small = false;
  bool colour = false;
  bool sixteen_colours = false;
  short pair_base = 1;  // 0 on terminals with only 64 pairs, where black on black is pair 0
  bool exit_hook_installed = false;
  bool have_saved_modes = false;
  termios saved_modes{};
  uint8_t shadow[visible_page_bytes] = {};
  bool shadow_valid = false;
  // What a fatal signal writes to put the terminal back; built while curses is up, since
  // the handler may only call write().
  char restore_sequence[256] = {};
  std::size_t restore_length = 0;
  volatile sig_atomic_t resized = 0;
  // While a KeepChildScreen lives: how many, and what the kept screen shows of display
  // memory (the page as it was left behind, then every cell drawn onto it since).
  int keep_count = 0;
  uint8_t kept[visible_page_bytes] = {};
  int kept_cursor_row = 0, kept_cursor_column = 0;
  KeyDecoder decoder;  // keys are read from the terminal's bytes directly, not through curses
};

Terminal terminal;

// DOS colour numbers in order: black, blue, green, cyan, red, magenta, brown, light grey.
const short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// The same colours as the SGR digits of an ANSI terminal, for the screen left behind at exit.
const int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_restore(const char* capability) {
  char* text = tigetstr(const_cast<char*>(capability));
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
  std::size_t length = std::strlen(text);
  if (terminal.restore_length + length >= sizeof terminal.restore_sequence) return;
  std::memcpy(terminal.restore_sequence + terminal.restore_length, text, length);
  terminal.restore_length += length;
}

// Output from the signal handler: write() alone is safe there.
void write_out(const char* text, std::size_t length) {
  ssize_t ignored = write(STDOUT_FILENO, text, length);
  (void)ignored;
}

extern "C" void restore_on_signal(int signal_number) {
  // A child program still on the terminal ends first, so that what it leaves there comes
  // before the restore and the terminal is nobody's when the shell gets it back.
  end_running_children();
  if (terminal.active) {
    if (terminal.have_saved_modes) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_modes);
    if (terminal.keep_count > 0 && terminal.released) write_out("\033[r", 3);
    write_out(terminal.restore_sequence, terminal.restore_length);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_signal_restore() {
  struct sigaction action {};
  action.sa_handler = restore_on_signal;
  sigemptyset(&action.sa_mask);
  // One ending at a time; and the modes are set even when a child's shell left the
  // terminal to another process group.
  for (int held : {SIGTERM, SIGHUP, SIGTTOU}) sigaddset(&action.sa_mask, held);
  action.sa_flags = SA_RESETHAND;
  for (int signal_number : {SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaction(signal_number, &action, nullptr);
}

void use_utf8_locale() {
  // Only the character set: numbers in settings keep their decimal point whatever the locale.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

void set_up_colours() {
  terminal.colour = has_colors();
  if (!terminal.colour) return;
  start_color();
  terminal.sixteen_colours = COLORS >= 16 && COLOR_PAIRS >= 129;
  terminal.pair_base = COLOR_PAIRS >= 65 ? 1 : 0;
  for (int background = 0; background < 8; ++background) {
    if (terminal.sixteen_colours) {
      for (int foreground = 0; foreground < 16; ++foreground)
        init_pair(static_cast<short>(1 + background * 16 + foreground),
                  static_cast<short>(curses_colour[foreground & 7] + (foreground & 8)),
                  curses_colour[background]);
    } else {
      for (int foreground = 0; foreground < 8; ++foreground) {
        short pair = static_cast<short>(terminal.pair_base + background * 8 + foreground);
        if (pair > 0) init_pair(pair, curses_colour[foreground], curses_colour[background]);
      }
    }
  }
}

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
    if (terminal.colour) {
      pair = static_cast<short>(terminal.pair_base + background * 8 + (foreground & 7));
      if (pair == 0) {
        // With 64 pairs, pair 0 is the terminal's own colours, not black on black: black
        // text on black is invisible anyway, and dark grey comes nearest as light grey.
        if (foreground == 0) glyph[0] = L' ';
        attributes &= ~A_BOLD;
        pair = 7;
      }
    } else if (background > (foreground & 7)) {
      attributes |= A_REVERSE;
    }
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

// One cell of display memory as ANSI text for the normal screen: the colours when they
// differ from the last ones written, then the glyph in UTF-8.
void append_cell(std::string& out, uint8_t character, int attribute, int& last) {
  if (attribute != last) {
    int foreground = attribute & 0x0F;
    out += "\033[0;";
    out += std::to_string((foreground & 8 ? 90 : 30) + ansi_colour[foreground & 7]);
    out += ";" + std::to_string(40 + ansi_colour[(attribute >> 4) & 7]);
    if (attribute & 0x80) out += ";5";
    out += "m";
    last = attribute;
  }
  char32_t glyph = cp437_glyphs[character];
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

// After curses has given the terminal back, leave the last page on it as a DOS program
// leaves its screen, on an otherwise empty terminal: a cleared screen stays clear, anything
// else stays readable. A child program started meanwhile (at_cursor) writes on from the
// cursor, as it would on DOS.
void leave_page_behind(bool at_cursor = false) {
  if (terminal.too_small) return;
  const uint8_t* memory = display_memory();
  bool blank = true;
  for (std::size_t at = 0; at < visible_page_bytes && blank; at += 2) {
    uint8_t character = memory[at];
    bool empty = character == 0 || character == ' ' || character == 0xFF;
    blank = empty && ((memory[at + 1] >> 4) & 0x07) == 0;
  }
  // The normal screen curses gives back still holds what the shell wrote before the program
  // started; a larger terminal would show it beside and below the page.
  std::string out = "\033[0m\033[H\033[2J";
  if (!blank) {
    int last = -1;
    for (int row = 0; row < page_rows; ++row) {
      out += "\033[" + std::to_string(row + 1) + ";1H";
      for (int column = 0; column < page_columns; ++column) {
        std::size_t at = static_cast<std::size_t>(row * row_stride + column * 2);
        append_cell(out, memory[at], memory[at + 1], last);
      }
    }
    out += "\033[0m\033[25;1H\n";
  }
  const int row = cursor_row(), column = cursor_column();
  if (at_cursor && row >= 0 && row < page_rows && column >= 0 && column < page_columns) {
    if (!blank) out.resize(out.size() - std::strlen("\033[25;1H\n"));
    out += "\033[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// Draws onto the screen a child program left the cells the program changed in display
// memory since, as a DOS program writes on the screen its child leaves. The terminal's
// cursor stays where the child left it unless the program has moved its own.
void draw_on_kept_screen() {
  if (terminal.too_small) return;
  const uint8_t* memory = display_memory();
  std::string out = "\0337";
  int last = -1;
  int next_at = -1;  // the cell the terminal's cursor stands on after the last one written
  for (int row = 0; row < page_rows; ++row)
    for (int column = 0; column < page_columns; ++column) {
      std::size_t at = static_cast<std::size_t>(row * row_stride + column * 2);
      if (terminal.kept[at] == memory[at] && terminal.kept[at + 1] == memory[at + 1]) continue;
      const int cell = row * page_columns + column;
      if (cell != next_at) out += "\033[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
      append_cell(out, memory[at], memory[at + 1], last);
      // After the last column the terminal's cursor waits at the margin: place it again.
      next_at = column + 1 < page_columns ? cell + 1 : -1;
    }
  std::memcpy(terminal.kept, memory, visible_page_bytes);
  out += "\033[0m\0338";
  const int row = cursor_row(), column = cursor_column();
  if ((row != terminal.kept_cursor_row || column != terminal.kept_cursor_column) && row >= 0 &&
      row < page_rows && column >= 0 && column < page_columns)
    out += "\033[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  terminal.kept_cursor_row = row;
  terminal.kept_cursor_column = column;
  if (out.size() == std::strlen("\0337\033[0m\0338")) return;
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

bool screen_kept() { return terminal.active && terminal.released && terminal.keep_count > 0; }

extern "C" void record_resize(int) { terminal.resized = 1; }

void install_resize_handler() {
  struct sigaction action {};
  action.sa_handler = record_resize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the key wait must wake up and redraw
  sigaction(SIGWINCH, &action, nullptr);
}

void follow_resize() {
  terminal.resized = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  clearok(curscr, TRUE);
  terminal.shadow_valid = false;
  render_page();
}

// Waits for one byte of input. Returns -1 when the wait failed, -2 when a signal (an
// interrupt key, a resize) cut it short or had come already.
int read_input_byte() {
  WaitRequest request;
  request.fd = STDIN_FILENO;
  request.events = POLLIN;
  request.extra_signal = SIGWINCH;
  request.extra_flag = &terminal.resized;
  switch (wait_for(request)) {
    case WaitEnd::ready:
      break;
    case WaitEnd::signalled:
      return -2;
    case WaitEnd::deadline:
    case WaitEnd::failed:
      return -1;
  }
  unsigned char byte = 0;
  ssize_t got = read(STDIN_FILENO, &byte, 1);
  if (got == 1) return byte;
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
    // The terminal is gone (hang-up): nothing more can be typed, so end as on SIGHUP.
    std::raise(SIGHUP);
  }
  return -2;
}

}  // namespace

bool terminal_present() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool terminal_active() { return terminal.active; }

void terminal_start() {
  if (terminal.active) return;
  use_utf8_locale();
  terminal.have_saved_modes = tcgetattr(STDIN_FILENO, &terminal.saved_modes) == 0;
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    const char* name = std::getenv("TERM");
    std::fprintf(stderr, "%s: cannot use the terminal type '%s'\n", program_invocation_short_name,
                 name ? name : "");
    std::exit(1);
  }
  char* cursor_address = tigetstr(const_cast<char*>("cup"));
  if (cursor_address == nullptr || cursor_address == reinterpret_cast<char*>(-1)) {
    endwin();
    const char* name = std::getenv("TERM");
    std::fprintf(stderr,
                 "%s: the terminal type '%s' cannot place the cursor; a full-screen "
                 "terminal is needed\n",
                 program_invocation_short_name, name ? name : "");
    std::exit(1);
  }
  cbreak();  // Ctrl-C and Ctrl-\ stay signals for the interrupt routine
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Input is read and decoded here (platform/console/key_decoder.h), not by curses: its escape
  // timing lost sequences that arrived in two pieces. Curses must not look at the input
  // either, or it would hold back screen updates while keys are waiting.
  typeahead(-1);
  // Ctrl-S and Ctrl-Q are keys here, not flow control.
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }
  set_up_colours();
  terminal.restore_length = 0;
  append_restore("sgr0");
  append_restore("cnorm");
  append_restore("rmkx");
  append_restore("rmcup");
  terminal.active = true;
  terminal.released = false;
  terminal.shadow_valid = false;
  install_signal_restore();
  install_resize_handler();
  install_terminal_hooks({terminal_flush, terminal_release, terminal_reclaim, terminal_bell});
  if (!terminal.exit_hook_installed) {
    terminal.exit_hook_installed = true;
    std::atexit(terminal_stop);
  }
  render_page();
}

void terminal_flush() {
  if (screen_kept()) draw_on_kept_screen();
  if (!terminal.active || terminal.released) return;
  render_page();
}

void terminal_release() {
  if (!terminal.active || terminal.released) return;
  render_page();
  endwin();
  leave_page_behind(true);
  terminal.released = true;
}

void terminal_reclaim() {
  if (!terminal.active || !terminal.released || terminal.keep_count > 0) return;
  terminal.released = false;
  reset_prog_mode();
  follow_resize();  // the window may have changed size while the child had it
}

void terminal_stop() {
  if (!terminal.active) return;
  remove_terminal_hooks();
  if (terminal.keep_count > 0 && terminal.released) std::fputs("\033[r", stdout);
  terminal.keep_count = 0;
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

namespace {

// The key wait on a kept screen: the terminal is the shell's, so the keys are taken in
// raw form only for the wait, and the shell's modes are back for the next child program.
unsigned short read_key_on_kept_screen() {
  draw_on_kept_screen();
  termios shell_modes{};
  const bool have_modes = tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  if (have_modes) {
    termios raw = shell_modes;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  unsigned short word = 0;
  while (word == 0 && !interrupt_pending()) {
    terminal.resized = 0;  // the child's screen cannot be drawn again; the page is, afterwards
    int first = terminal.decoder.has_pending() ? terminal.decoder.take_pending() : read_input_byte();
    if (first < 0) continue;
    word = terminal.decoder.decode(first, [](int wait_ms) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      if (poll(&input, 1, wait_ms) <= 0) return -1;
      unsigned char byte = 0;
      return read(STDIN_FILENO, &byte, 1) == 1 ? static_cast<int>(byte) : -1;
    });
  }
  if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
  return word;
}

}  // namespace

KeepChildScreen::KeepChildScreen() {
  if (!terminal.active || terminal.keep_count++ > 0) return;
  terminal_release();
  std::memcpy(terminal.kept, display_memory(), visible_page_bytes);
  terminal.kept_cursor_row = cursor_row();
  terminal.kept_cursor_column = cursor_column();
  // A larger terminal scrolls only the page's rows, as the PC's screen does, so that what
  // the program writes on the bottom row comes under the child's last line.
  if (!terminal.too_small) {
    std::fputs("\0337\033[1;25r\0338", stdout);
    std::fflush(stdout);
  }
}

KeepChildScreen::~KeepChildScreen() {
  if (!terminal.active || terminal.keep_count == 0 || --terminal.keep_count > 0) return;
  if (terminal.released) {
    std::fputs("\0337\033[r\0338", stdout);
    std::fflush(stdout);
  }
  terminal_reclaim();
}

unsigned short terminal_read_key() {
  if (screen_kept()) return read_key_on_kept_screen();
  render_page();
  for (;;) {
    if (interrupt_pending()) return 0;
    if (terminal.resized) follow_resize();
    int first = terminal.decoder.has_pending() ? terminal.decoder.take_pending() : read_input_byte();
    if (first < 0) continue;
    // The rest of a sequence is read even when a signal is pending; it takes 50 ms at most.
    uint16_t word = terminal.decoder.decode(first, [](int wait_ms) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      if (poll(&input, 1, wait_ms) <= 0) return -1;
      unsigned char byte = 0;
      return read(STDIN_FILENO, &byte, 1) == 1 ? static_cast<int>(byte) : -1;
    });
    if (terminal.too_small || word == 0) continue;
    return word;
  }
}

}  // namespace platform
