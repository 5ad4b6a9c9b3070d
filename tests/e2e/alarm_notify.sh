#!/usr/bin/env bash
# Runs the alarm notification check on a private display inside a private D-Bus session.
# A second argument names a folder for screenshots of the alarm windows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/on_private_desktop.sh" 1024x768 "$here/alarm_notify_check.py" "$1" ${2:+"$2"}
