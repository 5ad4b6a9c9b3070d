#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the alarm notification check on a private display inside a private D-Bus session.
# A second argument names a folder for screenshots of the alarm windows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# A bus without service directories: only the check's own notification server answers there,
# never a notification daemon the machine has installed (dunst, xfce4-notifyd), which the
# standard session bus would start on the first call.
export VARNO_TEST_BUS_CONFIG="$here/session-bus-without-services.conf"
exec "$here/on_private_desktop.sh" 1024x768 "$here/alarm_notify_check.py" "$1" ${2:+"$2"}
