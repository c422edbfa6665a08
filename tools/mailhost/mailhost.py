#!/usr/bin/python3
"""Starts the local mail host, the package korvel_mailhost (see its cli module, or --help).
The package lies beside this file in the source tree; an install puts it in lib/korvel
beside bin, where this file is korvel-mailhost."""
import os
import sys

HERE = os.path.dirname(os.path.realpath(__file__))
for folder in (HERE, os.path.join(HERE, "..", "lib", "korvel")):
    if os.path.isdir(os.path.join(folder, "korvel_mailhost")):
        sys.path.insert(0, os.path.abspath(folder))
        break

from korvel_mailhost.cli import main  # noqa: E402  (found through the path above)

if __name__ == "__main__":
    sys.exit(main())
