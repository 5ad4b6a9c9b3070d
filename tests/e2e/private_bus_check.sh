#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tests' private session bus starts nothing the machine has installed: a notification
# service file planted in the data directories (as dunst's or xfce4-notifyd's is) is activated
# on a standard session bus, never on ours.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/dbus-1/services"
printf '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/usr/bin/touch %s/activated\n' "$data" \
  > "$data/dbus-1/services/planted-notifications.service"
ping() {
  XDG_DATA_DIRS="$data:/usr/share" dbus-run-session "$@" -- gdbus call --session \
    --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || true
}
ping
[ -e "$data/activated" ] || { echo "the planted service is not activated on a standard bus: nothing shown"; exit 1; }
rm -f "$data/activated"
ping --config-file="$here/session-bus-without-services.conf"
if [ -e "$data/activated" ]; then
  echo "FAIL: the planted notification service was activated on the tests' private bus"
  exit 1
fi
echo ok
