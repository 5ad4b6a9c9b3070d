#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the panel icon check on a private display inside a private D-Bus session.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/on_private_desktop.sh" 1024x768 "$here/tray_check.py" "$1"
