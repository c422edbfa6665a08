/*
 * Writes characters and attributes straight into text-mode display memory and keeps the cells that
 * windows cover so that they can be put back. put_cell and read_cell do the cell access and ignore
 * positions off the page. save_region pushes a rectangle on a stack whose bytes lie behind the
 * visible page, and restore_region pops the newest one, so windows must close in reverse order of
 * opening. Row 24 has a separate stack for status messages.
 */
#include "winlib/screen.h"

#include <cstring>

#include "platform/console/display.h"
#include "platform/console/keyboard.h"
#include "platform/console/speaker.h"
#include "platform/dos/clock.h"
#include "platform/dos/interrupt.h"

namespace {

// 25 rows of 80 two-byte cells take 4000 bytes, so the pool begins right behind the visible page;
// its 12000 bytes hold three full screens.
constexpr int pool_start = 4000;
constexpr int pool_size = 12000;
constexpr int descriptor_room = 240;
constexpr int status_room = 10;
constexpr int status_row = 24;

struct RegionDescriptor {
  int16_t top, left, bottom, right;
  int16_t offset;  // of the region's cells in the pool
  int16_t size;    // in bytes
};

// A saved copy of row 24: attribute then character for each of its 80 cells.
struct StatusCopy {
  uint8_t cells[80 * 2];
};

// The library-wide state of the screen layer: the screen description, the window save stack
// and the status stack.
struct ScreenState {
  ScreenInfo info{25, 80, 0xB800};
  uint8_t* screen = nullptr;  // segment:0, the cell array
  uint8_t* pool = nullptr;    // segment:4000, the save pool
  RegionDescriptor descriptors[descriptor_room] = {};
  int16_t region_count = 0;
  // Points at descriptors[region_count - 1], or is null when nothing is saved.
  RegionDescriptor* top_region = nullptr;
  StatusCopy status_copies[status_room] = {};
  int status_count = 0;
};

ScreenState state;

// Fetches the address on first use and sets pool along with it, which is why save_region calls
// this before touching the pool.
uint8_t* screen_cells() {
  if (state.screen == nullptr) {
    state.screen = platform::display_memory();
    state.pool = state.screen + pool_start;
  }
  return state.screen;
}

bool on_page(int row, int column) {
  return row >= 0 && row < platform::page_rows && column >= 0 && column < platform::page_columns;
}

void fill_blanks(int top, int left, int bottom, int right, int attribute) {
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) put_cell(' ', row, column, attribute);
}

// Draws the border alone and leaves the inside. The side loops leave out the corners; in a
// rectangle one row high the bottom corners are written last and remain.
void draw_frame(int top, int left, int bottom, int right, int attribute, const uint8_t glyphs[6]) {
  // glyphs: top-left, top-right, bottom-left, bottom-right, horizontal, vertical
  put_cell(glyphs[0], top, left, attribute);
  for (int column = left + 1; column <= right - 1; ++column) put_cell(glyphs[4], top, column, attribute);
  put_cell(glyphs[1], top, right, attribute);
  for (int row = top + 1; row <= bottom - 1; ++row) put_cell(glyphs[5], row, right, attribute);
  put_cell(glyphs[3], bottom, right, attribute);
  for (int column = right - 1; column >= left + 1; --column) put_cell(glyphs[4], bottom, column, attribute);
  put_cell(glyphs[2], bottom, left, attribute);
  for (int row = bottom - 1; row >= top + 1; --row) put_cell(glyphs[5], row, left, attribute);
}

const uint8_t single_line[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
const uint8_t double_line[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// Grows a frame from the middle, one cell per side and pass. For rows 5 to 15 and columns 10 to 50
// it starts at rows 9 to 11 and columns 29 to 31; the rows are full after 4 passes, the columns
// after 19, and one more pass sets the last flags.
int exploding_box(int top, int left, int bottom, int right, int attribute) {
  int middle_row = top + (bottom - top) / 2;
  int middle_column = left + (right - left) / 2;
  // The first frame is 3 by 3 round the middle, kept inside the rectangle when it is smaller.
  int t = middle_row - 1 < top ? top : middle_row - 1;
  int b = middle_row + 1 > bottom ? bottom : middle_row + 1;
  int l = middle_column - 1 < left ? left : middle_column - 1;
  int r = middle_column + 1 > right ? right : middle_column + 1;
  bool top_done = false, bottom_done = false, left_done = false, right_done = false;
  while (!top_done || !bottom_done || !left_done || !right_done) {
    if (t > top) --t;
    else top_done = true;
    if (b < bottom) ++b;
    else bottom_done = true;
    if (l > left) --l;
    else left_done = true;
    if (r < right) ++r;
    else right_done = true;
    // A frame is erased by putting back what it covered, so the pool needs room for the whole
    // rectangle by the end. A failed save pushed nothing, so there is nothing to restore.
    if (save_region(t, l, b, r) != 0) return window_no_room;
    draw_frame(t, l, b, r, attribute, single_line);
    restore_region();
  }
  draw_frame(top, left, bottom, right, attribute, single_line);
  return 0;
}

}  // namespace

const ScreenInfo& screen_info() { return state.info; }

void init_screen() {
  platform::VideoMode mode = platform::video_mode();
  state.info.rows = static_cast<uint8_t>(mode.rows);
  state.info.columns = static_cast<uint8_t>(mode.columns);
  state.info.segment = mode.colour ? 0xB800 : 0xB000;
  // Dropped so that screen_cells asks for the address again after a change of mode. The stacks are
  // emptied without putting anything back.
  state.screen = nullptr;
  screen_cells();
  state.region_count = 0;
  state.top_region = nullptr;
  state.status_count = 0;
}

// Cells off the visible page are dropped on writing and read as 0, so that a stray
// coordinate can never reach the save pool or beyond display memory.
void put_cell(uint8_t character, int row, int column, int attribute) {
  if (!on_page(row, column)) return;
  uint8_t* cell = screen_cells() + row * platform::row_stride + column * 2;
  cell[0] = character;
  cell[1] = static_cast<uint8_t>(attribute);
}

// Text is cut at column 80 and does not wrap. With a negative column the leading characters are
// lost: from -3 the fourth one lands in column 0.
void put_text(const char* text, int row, int column, int attribute) {
  for (; *text != '\0' && column < 80; ++text, ++column)
    put_cell(static_cast<uint8_t>(*text), row, column, attribute);
}

uint16_t read_cell(int row, int column) {
  if (!on_page(row, column)) return 0;
  const uint8_t* cell = screen_cells() + row * platform::row_stride + column * 2;
  return static_cast<uint16_t>(cell[1] << 8 | cell[0]);
}

// Also forgets the saved regions, so a later restore_region for a window opened before does
// nothing; the status stack is kept.
void clear_screen(int attribute) {
  fill_blanks(0, 0, state.info.rows - 1, state.info.columns - 1, attribute);
  state.region_count = 0;
  state.top_region = nullptr;
}

void clear_area(int top, int left, int bottom, int right, int attribute) {
  fill_blanks(top, left, bottom, right, attribute);
}

int draw_box(int top, int left, int bottom, int right, int attribute, int style) {
  if (style == 2) return exploding_box(top, left, bottom, right, attribute);
  draw_frame(top, left, bottom, right, attribute, style == 1 ? double_line : single_line);
  return 0;
}

int save_region(int top, int left, int bottom, int right) {
  screen_cells();
  int rows = bottom - top + 1, columns = right - left + 1;
  // An empty or inverted rectangle counts as 0 bytes but still gets a descriptor, so its
  // restore_region pops that one and not the window below.
  int size = rows > 0 && columns > 0 ? rows * columns * 2 : 0;
  int offset = state.top_region ? state.top_region->offset + state.top_region->size : 0;
  // Checked before the stack changes: after window_no_room the caller must not call
  // restore_region. Regions lie end to end, so after a first one of 10 rows by 20 columns the next
  // starts at 400.
  if (offset + size > pool_size || state.region_count >= descriptor_room) {
    put_text("Space not available for this window", 22, 3, 0x1F);
    return window_no_room;
  }
  RegionDescriptor& region = state.descriptors[state.region_count];
  region = RegionDescriptor{static_cast<int16_t>(top),    static_cast<int16_t>(left),
                            static_cast<int16_t>(bottom), static_cast<int16_t>(right),
                            static_cast<int16_t>(offset), static_cast<int16_t>(size)};
  ++state.region_count;
  state.top_region = &region;
  if (size == 0) return 0;
  uint8_t* out = state.pool + offset;
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      uint16_t cell = read_cell(row, column);
      *out++ = static_cast<uint8_t>(cell >> 8);
      *out++ = static_cast<uint8_t>(cell & 0xFF);
    }
  return 0;
}

void restore_region() {
  if (state.region_count <= 0) return;
  const RegionDescriptor& region = *state.top_region;
  if (region.size > 0) {
    const uint8_t* in = state.pool + region.offset;
    for (int row = region.top; row <= region.bottom; ++row)
      for (int column = region.left; column <= region.right; ++column, in += 2)
        put_cell(in[1], row, column, in[0]);
  }
  // Popping the descriptor also frees its pool bytes, since save_region computes the next offset
  // from the new top.
  --state.region_count;
  state.top_region = state.region_count > 0 ? &state.descriptors[state.region_count - 1] : nullptr;
}

int saved_region_count() { return state.region_count; }

int open_window(int top, int left, int bottom, int right, int attribute, int style) {
  if (save_region(top, left, bottom, right) != 0) return window_no_room;
  clear_area(top, left, bottom, right, attribute);
  // The window's own region is saved whatever the box did, so the caller must restore it:
  // an exploding box that ran out of pool space leaves its message, not a failure.
  draw_box(top, left, bottom, right, attribute, style);
  set_cursor(top + 1, left + 1);
  return 0;
}

void set_cursor(int row, int column) { platform::set_cursor_position(row, column); }

uint16_t get_key() {
  // Like the console status check before the BIOS wait: a pending break acts here.
  platform::poll_interrupt();
  return platform::read_key();
}

void beep() { tone(550, 2); }

void tone(int frequency, int duration) {
  if (frequency <= 0) {  // no divisor exists for it; the speaker stays off
    delay_ticks(duration);
    return;
  }
  platform::speaker_on(frequency);
  delay_ticks(duration);
  platform::speaker_off();
}

// duration is in tenths of a second at about 18 ticks a second, rounded down: 10 gives 18 ticks
// and 2 gives 3. A negative one would turn into a huge unsigned count, so it is tested by itself.
void delay_ticks(int duration) {
  uint32_t ticks = static_cast<uint32_t>(static_cast<int32_t>(duration) * 18 / 10);
  if (duration <= 0 || ticks == 0) {
    platform::poll_interrupt();
    return;
  }
  platform::TickReading reading = platform::read_tick_counter();
  uint32_t day = 0;  // added to every reading once the wait has seen midnight
  uint32_t target = reading.count + ticks;
  for (;;) {
    reading = platform::read_tick_counter();
    // The counter starts again from 0 at midnight. A wait of 18 ticks begun 5 before that has its
    // target 13 past ticks_per_day, which is met when the new day's count reaches 13.
    if (reading.midnight) day = platform::ticks_per_day;
    uint32_t now = reading.count + day;
    if (now >= target) return;
    platform::sleep_ticks(target - now);
  }
}

// Swaps the colours: 0x1F gives 0x71. The mask drops the brightness of the text colour, so a
// second call gives 0x17, not 0x1F.
int reverse_attr(int attribute) { return (attribute >> 4) | ((attribute & 0x07) << 4); }

// With window_no_room nothing was drawn, and pop_status_row must not be called for it. A message
// under 80 characters leaves the rest of the old row in view.
int push_status_row(const char* message) {
  if (state.status_count >= status_room) return window_no_room;
  StatusCopy& copy = state.status_copies[state.status_count++];
  for (int column = 0; column < 80; ++column) {
    uint16_t cell = read_cell(status_row, column);
    copy.cells[column * 2] = static_cast<uint8_t>(cell >> 8);
    copy.cells[column * 2 + 1] = static_cast<uint8_t>(cell & 0xFF);
  }
  put_text(message, status_row, 0, 0x1B);
  return 0;
}

void pop_status_row() {
  if (state.status_count <= 0) return;
  const StatusCopy& copy = state.status_copies[--state.status_count];
  for (int column = 0; column < 80; ++column)
    put_cell(copy.cells[column * 2 + 1], status_row, column, copy.cells[column * 2]);
}

// Centres text in place. With width 10, "abcd" gets 10 / 2 - 4 / 2 = 3 blanks before it and blanks
// up to index 10, so the result has 11 characters and the buffer needs width + 2 bytes. Text
// longer than width gets no blanks.
int center_text(char* text, int width) {
  if (width > state.info.columns) return text_too_wide;
  char line[200];
  int length = static_cast<int>(strnlen(text, sizeof line - 1));
  int start = width / 2 - length / 2;
  int at = 0;
  for (; at < start; ++at) line[at] = ' ';
  std::memcpy(line + at, text, static_cast<std::size_t>(length));
  at += length;
  for (; at <= width && at < static_cast<int>(sizeof line) - 1; ++at) line[at] = ' ';
  line[at] = '\0';
  std::memcpy(text, line, static_cast<std::size_t>(at) + 1);
  return 0;
}
