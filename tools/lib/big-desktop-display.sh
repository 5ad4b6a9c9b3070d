# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the screenshot scripts that run the program on the tests' big desktop (a fake
# kernel tree mounted in a private mount namespace; needs root) on a private virtual display.
# The script sets screen (WIDTHxHEIGHT) and sources this with its own arguments:
#   screen=1280x900; . tools/lib/big-desktop-display.sh "$@"
# The first time round it starts the script again on the fake tree. Then it sets build ($1,
# default build/dev), out (docs, made), work (a folder removed at the end), starts Xvfb and
# exports DISPLAY and XDG_CONFIG_HOME (in work). The script puts the program's process id in app;
# it is ended at the end, with the display.
build=${1:-build/dev}
if [ "${VARNO_ON_FAKE_TREE:-}" != 1 ]; then
  exec env VARNO_ON_FAKE_TREE=1 "$build/tests/sensors/on_fake_tree" big-desktop "$0" "$@"
fi
out=docs
mkdir -p "$out"
work=$(mktemp -d)
app=
xvfb=
trap 'if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi; if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 "${screen:?}x24" -nolisten tcp -noreset 2>/dev/null)
read -r -u 3 number
xvfb=$!
export DISPLAY=":$number" XDG_CONFIG_HOME="$work/config"
