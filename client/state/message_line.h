// The message line: one program-wide text shown on row 24, either as an error or question
// that waits for a key (press_any_key) or as progress (show_status). It is also the answer
// buffer of the one-character Y/N questions.
#pragma once
#include <cstddef>

struct MessageLine {
  // A message is cut at 80 characters; press_any_key appends 31 more and centring needs two.
  static constexpr std::size_t size = 128;
  static constexpr std::size_t longest_message = 80;
  char text[size];
};

extern MessageLine message_line;

// Formats a message into the message line, cut at 80 characters.
void set_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Beeps, shows the message line followed by " press any key to continue... " centred on
// row 24 in attr_error, hides the cursor and waits for a key, which it returns.
int press_any_key();

// Shows the message line centred on row 24 in attr_status and returns at once.
void show_status();

// Shows the text centred on row 23 in attr_error (the first line of a two-line report).
void show_headline(const char* text);

// The message with one text in it ("Could not open the '%s' file,"), shown by press_any_key.
void report_message(const char* format, const char* text);

// A report that names something too long for row 24 beside " press any key to
// continue... " (a path of 40 characters): its first line on row 23 as show_headline shows
// it, the second line by press_any_key.
void report_on_two_rows(const char* headline, const char* message);

// A fixed progress text, shown by show_status.
void status_message(const char* text);
