// The files the receive screen works through: the header index, the fetched message and
// the temporary copy made for printing or for a reply draft.
#pragma once

inline constexpr const char* header_file = "korvel.hdr";
inline constexpr const char* message_file = "korvel.rec";
inline constexpr const char* temporary_file = "korvel_.tmp";
// The replies the mail host did not take, each after its separator line.
inline constexpr const char* kept_replies_file = "korvel.dlt";

// True when a DOS path reaches one of the four files above, under any name or case the host
// layer resolves to it or through a link to it. An action that appends a message to such a
// file would read what it writes, have it wiped by the next fetch, or mix received mail
// into the user's kept replies.
bool is_receive_file(const char* dos_path);
