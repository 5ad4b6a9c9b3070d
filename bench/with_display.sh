#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a measuring script on a private Xvfb display (no reset, no TCP) with its own runtime
# folder and session bus, as a desktop has them (without a bus every Qt program would launch one
# at its start): bench/with_display.sh SCRIPT.py [ARGS...]; the script gets --display :N appended.
set -euo pipefail
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
read -r number <&3
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
dbus-run-session -- python3 "$@" --display ":$number" 2> >(grep -v "Failed to set fd limit" >&2)
