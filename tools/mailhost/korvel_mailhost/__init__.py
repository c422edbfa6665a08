"""The local mail host: SMTP, POP2 and vesk over the users' mailboxes, on loopback.

Its modules, each using only those listed before it:
  limits, misbehave, login_line, log, users   sizes and defaults, test modes, small parts
  summary                                     the 76-byte summary line of a message
  maildir_store                               a Maildir and a session's numbering of it
  delivery, seed                              storing a delivered message; sample messages
  code_page, text_layout, html_text,          the DOS view of a MIME message: code page 437,
    attachment_names, dos_view                  78 columns, HTML as text, 8.3 names
  entry_box                                   a session's mailbox by entry (attachments too)
  outgoing, relay, mail_queue, bounce,        mail for other addresses made MIME and sent on
    relay_worker, outbound                      through a submission server from a queue
  summarizer                                  summary lines made in a process of their own
  line_protocol                               a connection's lines, limits and log record
  throttle, mailbox_session                   the login shared by POP2 and vesk
  smtp, pop2, vesk                            the three services, a table of verbs each
  host                                        listeners, connection limits, users reloaded
  cli                                         the command line (also __main__)
"""
