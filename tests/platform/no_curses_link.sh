#!/bin/sh
# Usage: no_curses_link.sh DRAWING_PROGRAM CONSOLE_PROGRAM...
# The console programs never draw, so they must not load the curses libraries; the drawing
# program must, or the check would pass on a machine where ldd shows nothing. A program
# linked statically loads no library: it must not hold the curses entry points instead.
set -u
curses_entries='^(initscr|newterm|setupterm|tigetstr)$'
shows_curses() {
  if [ -z "$(readelf -l "$1" 2>/dev/null | grep 'program interpreter')" ]; then
    symbols=$(nm "$1" 2>/dev/null | awk '{ print $NF }')
    [ -n "$symbols" ] || { echo "nm finds no symbols in the static $1"; exit 2; }
    printf '%s\n' "$symbols" | grep -E "$curses_entries"
    return
  fi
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
