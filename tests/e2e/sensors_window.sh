#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A screen reader's view of the Sensors window on the big desktop's fake kernel tree (mounted in
# a private mount namespace; needs root), on a private display inside a private D-Bus session.
#   sensors_window.sh PROGRAM ON_FAKE_TREE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$2" big-desktop "$here/on_private_desktop.sh" 1280x1024 "$here/sensors_window_check.py" "$1"
