#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes screenshots of the three windows of the program on a fixed simulated board, on a
# private virtual display: docs/main-window.png, docs/mini-window.png, docs/settings-dialog.png,
# and the main window in German: docs/main-window-de.png.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/dev/bin/varno}
out=docs
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; kill $app 2>/dev/null || true; rm -rf "$work"' EXIT
cat > "$work/board.txt" <<'BOARD'
# A healthy board: 41 C mainboard, 45 C at the CPU sensor, fans at 5400/4720/3125 rpm
reg.20 = 109
reg.22 = 206
reg.23 = 189
reg.24 = 197
reg.25 = 213
reg.26 = 207
reg.27 = 41
reg.28 = 125
reg.29 = 143
reg.2A = 216
reg.47 = 0x50
lm75 = 45
BOARD
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
read -r -u 3 number
xvfb=$!
export DISPLAY=":$number"
(cd "$work" && exec "$OLDPWD/$program" --simulate="$work/board.txt") &
app=$!
for _ in $(seq 100); do xdotool search --name '^VARNO Monitor$' >/dev/null 2>&1 && break; sleep 0.1; done
main=$(xdotool search --name '^VARNO Monitor$' | head -1)
xdotool windowmove "$main" 40 40
sleep 2.5  # the first readings arrive one interval after the start
import -window "$main" "$out/main-window.png"
# The settings button (client 147,195, 30x30) opens the dialog.
xdotool mousemove $((40 + 162)) $((40 + 210)) click 1
for _ in $(seq 50); do xdotool search --name '^Settings$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
dialog=$(xdotool search --name '^Settings$' | head -1)
xdotool windowmove "$dialog" 320 40
sleep 0.3
import -window "$dialog" "$out/settings-dialog.png"
# Cancel (client 229,306, 100x30) closes it again.
xdotool mousemove $((320 + 279)) $((40 + 321)) click 1
sleep 0.5
# The mini window button (client 103,111 in the temperature group) switches to the mini window.
xdotool mousemove $((40 + 114)) $((40 + 121)) click 1
for _ in $(seq 50); do xdotool search --onlyvisible --name '^VARNO$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1.5
mini=$(xdotool search --onlyvisible --name '^VARNO$' | head -1)
import -window "$mini" "$out/mini-window.png"
kill $app
wait $app 2>/dev/null || true
# The main window in German, from a fresh settings folder.
mkdir -p "$work/de"
(cd "$work/de" && LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LANGUAGE=de exec "$OLDPWD/$program" --simulate="$work/board.txt") &
app=$!
for _ in $(seq 100); do xdotool search --name '^VARNO-Monitor$' >/dev/null 2>&1 && break; sleep 0.1; done
main=$(xdotool search --name '^VARNO-Monitor$' | head -1)
xdotool windowmove "$main" 40 40
sleep 2.5
import -window "$main" "$out/main-window-de.png"
kill $app
