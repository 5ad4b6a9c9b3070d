#!/usr/bin/env bash
# Runs the alarm notification check on a private display inside a private D-Bus session.
# A second argument names a folder for screenshots of the alarm windows.
set -euo pipefail
program=$1
shots=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
read -r -u 3 number
export DISPLAY=":$number"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null
dbus-run-session -- /usr/bin/python3 "$here/alarm_notify_check.py" "$program" $shots
