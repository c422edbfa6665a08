/*
 * Splits recipient text in place, without allocating, and builds the RCPT TO line for one
 * recipient.
 */
#include "client/send/recipients.h"

#include <cstdio>
#include <cstring>

char* next_recipient(char*& cursor) {
  cursor += std::strspn(cursor, recipient_separators);
  if (*cursor == '\0') return nullptr;
  char* start = cursor;
  cursor += std::strcspn(cursor, recipient_separators);
  // The last recipient leaves the cursor on the terminator, so the next call returns nullptr.
  if (*cursor != '\0') *cursor++ = '\0';
  return start;
}

bool list_line_recipient(char* line, const char*& recipient) {
  if (line[0] == '\n') return false;
  std::size_t length = std::strlen(line);
  if (length > 0) line[length - 1] = '\0';
  recipient = line + std::strspn(line, " ");
  return true;
}

void format_rcpt_line(char* buffer, std::size_t size, const char* recipient) {
  std::size_t length = std::strlen(recipient);
  // "<a@b>" has length 5, so 3 characters from the second on are copied; testing the length first
  // keeps an empty recipient from being indexed.
  if (length >= 2 && recipient[0] == '<' && recipient[length - 1] == '>')
    std::snprintf(buffer, size, "RCPT TO:<%.*s>\n", static_cast<int>(length - 2), recipient + 1);
  else std::snprintf(buffer, size, "RCPT TO:<%s>\n", recipient);
}
