// The recipient texts of a send: splitting "MAIL TO:" and "CC:" in place, a mailing-list
// line, and the RCPT TO line for one recipient.
#pragma once
#include <cstddef>

// Blank, tab, comma and semicolon; runs of them count as one, and at the ends they are
// ignored.
constexpr const char* recipient_separators = " \t,;";

// The next recipient from `cursor` on, ended in place by a zero byte, or nullptr when only
// separators are left; `cursor` moves past it. Splitting a field this way leaves the field
// itself holding its first recipient.
char* next_recipient(char*& cursor);

// A line read from a mailing-list file (at most 63 characters, zero-terminated), as the send
// takes it: false for a line that is only a line feed, which is passed over. Otherwise its
// last character (normally the line feed) is removed in place and `recipient` points past
// its leading blanks (tabs stay).
bool list_line_recipient(char* line, const char*& recipient);

// "RCPT TO:<recipient>\n" into the buffer. A recipient that already stands in one pair of
// angle brackets ("<a@b>", as a reply to a Return-Path takes it) is sent inside one pair
// only, since servers refuse "<<a@b>>".
void format_rcpt_line(char* buffer, std::size_t size, const char* recipient);
