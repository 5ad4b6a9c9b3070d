#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the main window on two kinds of desktop, on the simulated board of
# tools/screenshots.sh, each on a private virtual display:
#   docs/main-window-16pt.png  a 16-point desktop font (qt6ct with its own configuration)
#   docs/main-window-2x.png    a screen with two device pixels to a pixel (QT_SCALE_FACTOR=2)
# Needs Xvfb, xdotool, ImageMagick (import) and qt6ct.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/dev/bin/varno}
out=docs
work=$(mktemp -d)
xvfb=
app=
trap 'if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi; if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
cat > "$work/board.txt" <<'BOARD'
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
# qt6ct's configuration with a 16-point desktop font, in a configuration folder of its own.
mkdir -p "$work/config/qt6ct"
cat > "$work/config/qt6ct/qt6ct.conf" <<'CONF'
[Appearance]
style=Fusion
custom_palette=false
standard_dialogs=default

[Fonts]
general="DejaVu Sans,16,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
fixed="DejaVu Sans Mono,16,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
CONF

# $1: the picture, then the environment to start the program with.
shoot() {
  local picture=$1
  shift
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
  local number
  read -r -u 3 number
  xvfb=$!
  mkdir -p "$work/run"
  (cd "$work/run" && export DISPLAY=":$number" && exec env "$@" "$OLDPWD/$program" --simulate="$work/board.txt") &
  app=$!
  for _ in $(seq 100); do DISPLAY=":$number" xdotool search --name '^VARNO Monitor$' >/dev/null 2>&1 && break; sleep 0.1; done
  local main
  main=$(DISPLAY=":$number" xdotool search --name '^VARNO Monitor$' | head -1)
  DISPLAY=":$number" xdotool windowmove "$main" 40 40
  sleep 2.5  # the first readings arrive one interval after the start
  DISPLAY=":$number" import -window "$main" "$picture"
  kill "$app"
  wait "$app" 2>/dev/null || true
  app=
  kill "$xvfb"
  xvfb=
  rm -rf "$work/run"
  echo "$picture"
}

shoot "$out/main-window-16pt.png" QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME="$work/config"
mkdir -p "$work/plain"
shoot "$out/main-window-2x.png" QT_SCALE_FACTOR=2 XDG_CONFIG_HOME="$work/plain"
