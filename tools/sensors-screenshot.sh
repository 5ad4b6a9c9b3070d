#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of the Sensors window on the tests' big desktop (a fake kernel tree mounted
# in a private mount namespace; needs root), on a private virtual display: docs/sensors-window.png.
# Usage: tools/sensors-screenshot.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
screen=1280x900
. tools/lib/big-desktop-display.sh "$@"
(cd "$work" && exec "$OLDPWD/$build/bin/varno" --sensors) &
app=$!
for _ in $(seq 100); do xdotool search --name '^Sensors$' >/dev/null 2>&1 && break; sleep 0.1; done
window=$(xdotool search --name '^Sensors$' | head -1)
xdotool windowmove "$window" 20 20
xdotool windowsize "$window" 900 860
sleep 3  # a few passes
# The board chip's 43 inputs folded, so the other devices show: into the tree, fold its first row.
xdotool key --window "$window" Tab Home Left
sleep 0.5
import -window "$window" "$out/sensors-window.png"
