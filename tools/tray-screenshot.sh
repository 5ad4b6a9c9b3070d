#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a picture of the panel icon in a real XEmbed tray (trayer) on a private virtual display,
# once at a normal temperature and once with the CPU alarm's digits: docs/tray-icon.png and
# docs/tray-icon-alarm.png (each the tray enlarged 4 times, so the digits can be seen).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/dev/bin/varno}
out=docs
work=$(mktemp -d)
trap 'kill $app 2>/dev/null || true; kill $tray 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp -noreset 2>/dev/null)
read -r -u 3 number
xvfb=$!
export DISPLAY=":$number"
xsetroot -solid '#3c5a78' 2>/dev/null || true
trayer --edge top --align left --widthtype pixel --width 120 --heighttype pixel --height 32 \
  --tint 0xdddddd --transparent true --alpha 0 --SetDockType false &
tray=$!
sleep 1
printf 'lm78 = present\nlm75 = 47\nreg.27 = 38\n' > "$work/board.txt"
printf '[Settings]\r\nUpdate=250\r\nTempAdj=0\r\nMaxCPUT=70\r\nCPUEn=True\r\nAlarmNotify=notify\r\n' > "$work/VARNO.INI"
(cd "$work" && exec "$OLDPWD/$program" --settings=VARNO.INI --simulate="$work/board.txt") &
app=$!
sleep 2.5
import -window root "$work/shot.png" && convert "$work/shot.png" -crop 120x32+0+0 +repage -scale 400% "$out/tray-icon.png"
printf 'lm78 = present\nlm75 = 78\nreg.27 = 38\n' > "$work/board.txt.new" && mv "$work/board.txt.new" "$work/board.txt"
sleep 1.5
import -window root "$work/shot.png" && convert "$work/shot.png" -crop 120x32+0+0 +repage -scale 400% "$out/tray-icon-alarm.png"
