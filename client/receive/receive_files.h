// The files the receive screen works through: the header index, the fetched message and
// the temporary copy made for printing or for a reply draft.
#pragma once

inline constexpr const char* header_file = "korvel.hdr";
inline constexpr const char* message_file = "korvel.rec";
inline constexpr const char* temporary_file = "korvel_.tmp";

// True when a DOS path reaches one of the three files above, under any name or case the
// host layer resolves to it or through a link to it. An action that appends a message to
// such a file would read what it writes, or have it wiped by the next fetch.
bool is_receive_file(const char* dos_path);
