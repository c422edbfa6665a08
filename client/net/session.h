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
