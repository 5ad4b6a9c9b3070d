#!/usr/bin/env bash
# Runs the accessibility check on a private display inside a private D-Bus session.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
read -r -u 3 number
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
export DISPLAY=":$number"
export NO_AT_BRIDGE=0
dbus-run-session -- /usr/bin/python3 "$here/accessibility_check.py" "$program"
