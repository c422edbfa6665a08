"""The local mail host: SMTP, POP2 and vesk over the users' mailboxes, on loopback.

Its modules, each using only those listed before it:
  limits, misbehave, login_line, log          sizes and defaults, test modes, small parts
  passwords                                   korvel passwords at rest: scrypt hashes
  summary                                     the 76-byte summary line of a message
  wire_form                                   a message's text as POP2 sends it
  store                                       the store interface a mailbox is served through
  maildir_store, imap_store                   a Maildir; an IMAP account's INBOX
  users, set_password                         the users file; `passwd` that sets a hash
  numbering, listing_state, session_mailbox   numbers fixed by a HEAD, kept in the state
                                                folder; a session's mailbox by message
  delivery, seed                              storing a delivered message; sample messages
  code_page, text_layout, html_text,          the DOS view of a MIME message: code page 437,
    attachment_names, dos_view                  78 columns, HTML as text, 8.3 names
  entry_box                                   a session's mailbox by entry (attachments too)
  outgoing, relay, mail_queue, bounce,        mail for other addresses made MIME and sent on
    relay_worker, peer_owner, outbound          through a submission server from a queue,
                                                for the local account a user belongs to
  summarizer                                  summary lines made in a process of their own
  outbox                                      replies waiting behind a RETR's unsent data
  paced_writer                                long data handed to a connection by the piece
  line_protocol                               a connection's lines, limits and log record
  throttle, mailbox_session                   the login shared by POP2 and vesk
  smtp, pop2, vesk                            the three services, a table of verbs each
  host                                        listeners, connection limits, users reloaded
  cli                                         the command line (also __main__)
"""
