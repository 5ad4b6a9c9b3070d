#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Python check on a private Xvfb display inside a private D-Bus session:
#   on_private_desktop.sh WIDTHxHEIGHT CHECK.py [ARGS...]
# With VARNO_TEST_BUS_CONFIG set, the session bus runs with that configuration file instead
# of the standard one.
set -euo pipefail
size=$1
shift
# -noreset: the server would otherwise reset whenever its last client leaves (xdpyinfo below,
# the accessibility bus launcher) and drop a client that connects during the reset.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
read -r -u 3 number
export DISPLAY=":$number"
# The server says its number when it listens; make sure clients really get in.
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null
dbus-run-session ${VARNO_TEST_BUS_CONFIG:+--config-file="$VARNO_TEST_BUS_CONFIG"} -- /usr/bin/python3 "$@"
