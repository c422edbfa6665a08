/*
 * Keeps the one message text and draws it on the bottom rows. A caller first fills the text with
 * set_message, then shows it with press_any_key, which waits, or show_status, which doesn't; the
 * report functions bundle these steps. Both display functions centre the shared text in place, so
 * a new message has to be set before the next display.
 */
#include "client/state/message_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/state/attributes.h"
#include "winlib/screen.h"

MessageLine message_line{};

namespace {

// The message cut at 80 characters, so that what is appended and the centring always fit.
void cut_message() { message_line.text[MessageLine::longest_message] = '\0'; }

}  // namespace

void set_message(const char* format, ...) {
  // Formatting goes to a local buffer first, so an argument may point into message_line.text
  // itself.
  char formatted[MessageLine::size];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(formatted, sizeof formatted, format, arguments);
  va_end(arguments);
  std::size_t length = strnlen(formatted, MessageLine::longest_message);
  std::memcpy(message_line.text, formatted, length);
  message_line.text[length] = '\0';
}

int press_any_key() {
  beep();
  cut_message();
  // At most 80 characters plus these 30 and the terminator make 111 of the 128 bytes.
  std::strcat(message_line.text, " press any key to continue... ");
  center_text(message_line.text, 79);
  put_text(message_line.text, 24, 0, attr_error);
  set_cursor(25, 0);
  return get_key();
}

void show_status() {
  cut_message();
  center_text(message_line.text, 79);
  put_text(message_line.text, 24, 0, attr_status);
  set_cursor(25, 0);
}

void show_headline(const char* text) {
  // Centring changes its buffer, so a copy is used and the message line stays untouched.
  char line[MessageLine::size];
  std::size_t length = strnlen(text, MessageLine::longest_message);
  std::memcpy(line, text, length);
  line[length] = '\0';
  center_text(line, 80);
  put_text(line, 23, 0, attr_error);
}

void report_message(const char* format, const char* text) {
  set_message(format, text);
  press_any_key();
}

void report_on_two_rows(const char* headline, const char* message) {
  show_headline(headline);
  set_message("%s", message);
  press_any_key();
}

void status_message(const char* text) {
  set_message("%s", text);
  show_status();
}
