// The copies the message actions make of a received message: the print file laid out in
// pages, the append to a DOS mailbox and the quoted reply draft. Each reads the message
// from an open file and writes to another, both opened in text mode by the caller, and
// returns false when a write failed (the caller reports it and keeps what it had).
#pragma once

#include "platform/dos/dos_file.h"

// Lines a printed page holds before its form feed.
constexpr int print_page_lines = 56;
// A longer line is read in pieces of this many characters, and each piece counts as one
// line toward the page.
constexpr int print_line_size = 511;

// Copies the message line by line, writing a form feed after every 56th line and one more
// after the last, so that the printer starts every page at its top.
bool copy_in_pages(platform::DosFile& message, platform::DosFile& print_file);

// Appends the message leaving out every carriage return, so that each line ends in exactly
// one CR LF in the mailbox even when the message arrived with CR LF line ends.
bool append_to_mailbox(platform::DosFile& message, platform::DosFile& mailbox);

// Writes the reply draft: an empty line, the reply heading, a rule of 80 dashes and the
// message with every carriage return left out and every line begun with '>', a lone '>'
// after the last, and two empty lines for the answer.
bool write_reply_draft(platform::DosFile& message, platform::DosFile& draft);
