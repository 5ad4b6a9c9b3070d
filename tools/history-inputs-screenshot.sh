#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of the History window with two inputs chosen (the processor's Tctl and the
# CPU fan of the board chip) on the tests' big desktop (a fake kernel tree mounted in a private
# mount namespace; needs root), on a private virtual display: docs/history-inputs.png.
# Usage: tools/history-inputs-screenshot.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
screen=1280x1024
. tools/lib/big-desktop-display.sh "$@"
printf '[Settings]\nHistoryInputs=k10temp-pci-00c3/temp1,nct6798-isa-0290/fan2\nHistPos_LEFT=20\nHistPos_BOTTOM=20\n' >"$work/VARNO.INI"
(cd "$work" && exec "$OLDPWD/$build/bin/varno") &
app=$!
for _ in $(seq 100); do xdotool search --pid "$app" --onlyvisible >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
main=$(xdotool search --pid "$app" --onlyvisible | head -1)
# The main window's context menu: History... (H).
xdotool mousemove --window "$main" 40 40 click 3
sleep 0.5
xdotool key h
for _ in $(seq 100); do xdotool search --name '^History$' >/dev/null 2>&1 && break; sleep 0.1; done
window=$(xdotool search --name '^History$' | head -1)
xdotool windowsize "$window" 900 980
xdotool windowmove "$window" 20 20
# Five minutes (Alt+P, the first choice), then a few passes.
xdotool key --window "$window" alt+p Home
sleep ${VARNO_SCREENSHOT_WAIT:-20}
import -window "$window" "$out/history-inputs.png"
