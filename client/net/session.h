// Server sessions: finding the mail host and a service's port, connecting, the greeting and
// login of the mailbox services, and the line exchange. Every operation returns 0 on success
// and -1 on failure, after it has shown the failure on rows 23 and 24.
#pragma once

// Resolves, connects and logs in to a mailbox service ("pop" or "vesk").
int connect_service(const char* service);

// Fills connection.socket_address for the profile's system and connection.service_name.
int resolve_host();

// Creates the socket and connects it to connection.socket_address.
int open_connection();

// Greeting and "HELO user password" login; sets switches.message_count.
int login_exchange();

// Writes connection.command_buffer.
int send_command();

// Reads one reply into connection.reply_buffer.
int read_reply();

// Sends "QUIT \n", reads its reply and closes the connection; the result of the close.
int close_session();

// Writes connection.smtp_buffer and reads the reply into it.
int smtp_exchange();

// Reads one SMTP reply (the greeting, or the answer to a command) into connection.smtp_buffer;
// step names the failure ("SMTP Read", "Send Read"). Only the first three characters are
// judged: a short reply leaves what the buffer held behind the blank it starts with.
int read_smtp_reply(const char* step);

// Shows "<step> Error:  '<error>' on <host>," and waits for a key: how every failed read or
// write of a session is reported. error is the socket library's number (net_error(), or
// econnreset for a peer that closed).
void report_net_error(const char* step, int error);
void report_net_error(const char* step);
