// The one entry through which the client sends a message: the Send menu's Send Mail, Mail
// Many and Binary Send, and the receive screen's forward and reply.
#pragma once

// What became of a send: delivered only when the server confirmed the end of the data with
// "250". Every other end (no connection, a refusal, Escape at a prompt, a failed write or
// read) has been shown to the user and delivered nothing, so a caller whose text exists
// nowhere else keeps it.
enum class SendOutcome { delivered, not_delivered };

// Connects to "smtp" on the mail host, runs the dialogue and ends the connection. The caller
// sets mail_path, binary_send, mail_many and, for forward and reply, last_key (F8, F9).
SendOutcome send_mail();

// The dialogue from HELO to DATA, asking for the file, the signature, the recipients, the
// subject and the carbon copies on row 24, then the message data. 0 when the message was
// handed on after DATA, -1 when the dialogue ended early (a refusal, Escape, no recipient).
int smtp_transaction();
