// The one entry through which the client sends a message: the Send menu's Send Mail, Mail
// Many and Binary Send, and the receive screen's forward and reply.
#pragma once

// Connects to "smtp" on the mail host and runs the dialogue. -1 when the connection fails or
// its greeting cannot be read, otherwise the result of close_session. The caller sets
// mail_path, binary_send, mail_many and, for forward and reply, last_key (F8, F9).
int send_mail();

// The dialogue from HELO to DATA, asking for the file, the signature, the recipients, the
// subject and the carbon copies on row 24, then the message data. 0 when the message was
// handed on after DATA, -1 when the dialogue ended early (a refusal, Escape, no recipient).
int smtp_transaction();
