#!/bin/sh
# Usage: no_curses_link.sh DRAWING_PROGRAM CONSOLE_PROGRAM...
# The console programs never draw, so they must not load the curses libraries; the drawing
# program must, or the check would pass on a machine where ldd shows nothing.
set -u
shows_curses() {
  libs=$(ldd "$1") || { echo "ldd cannot read $1"; exit 2; }
  printf '%s\n' "$libs" | grep -E 'lib(ncurses|tinfo)'
}
drawing=$1
shift
if ! shows_curses "$drawing" >/dev/null; then
  echo "$drawing does not show the curses libraries in ldd"
  exit 1
fi
status=0
for program in "$@"; do
  if shows_curses "$program"; then
    echo "$program links the curses libraries"
    status=1
  fi
done
exit $status
