"""python3 -m korvel_mailhost: the mail host's command line."""
import sys

from .cli import main

sys.exit(main())
