#!/bin/sh
# The one way every test, benchmark and check script starts an X server:
#   sh tests/support/xvfb.sh <fd> [<width>x<height>x<depth>]
# becomes an Xvfb on a display number it picks itself, written to file descriptor <fd> once the
# server accepts clients (no guessing from lock files, no polling). The screen is 1024x768x24
# unless given.
# -noreset: by default the server resets whenever its last client leaves (an xdotool search before
# the program is up, the accessibility bus launcher right after it has set its property, xmodmap),
# and a reset drops every client still in the middle of connecting and forgets the key map that
# xmodmap set.
set -eu
exec Xvfb -displayfd "$1" -noreset -screen 0 "${2:-1024x768x24}" -nolisten tcp
