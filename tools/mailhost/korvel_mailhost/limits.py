"""The sizes and times the host holds its clients to, and their defaults on the command
line."""

LINE_LIMIT = 4096              # longest command line taken
DATA_LINE_LIMIT = 1024 * 1024  # longest line of message text taken
DATA_LIMIT = 50 * 1024 * 1024  # largest message taken
LOG_LIMIT = DATA_LIMIT + 65536  # bytes of one direction kept for the log of a connection
SEND_ROOM = 4 * 1024 * 1024    # unsent bytes past which POP2 data waits in the outbox
IDLE_TIMEOUT = 300.0           # seconds
MAX_PER_ADDRESS = 50
LOGIN_FAILURES = 30            # failed logins from one address before the slow-down
IMAP_TIMEOUT = 30.0           # seconds an IMAP server may take to answer
SMTP_PORT = 25                 # where a site's own mail server listens
