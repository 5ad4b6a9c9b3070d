#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of the Sensors window on the tests' big desktop (a fake kernel tree mounted
# in a private mount namespace; needs root), on a private virtual display: docs/sensors-window.png.
# Usage: tools/sensors-screenshot.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
if [ "${VARNO_ON_FAKE_TREE:-}" != 1 ]; then
  exec env VARNO_ON_FAKE_TREE=1 "$build/tests/sensors/on_fake_tree" big-desktop "$0" "$@"
fi
out=docs
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $app 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x900x24 -nolisten tcp -noreset 2>/dev/null)
read -r -u 3 number
xvfb=$!
export DISPLAY=":$number" XDG_CONFIG_HOME="$work/config"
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
