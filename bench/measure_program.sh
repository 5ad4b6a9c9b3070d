#!/usr/bin/env bash
# Whole-program figures of the monitor: first window, idle CPU and memory, back-to-back cycles.
# Runs the real program (--simulate, the moving built-in board) on a private Xvfb display.
#   bench/measure_program.sh [PROGRAM] [startup|idle|flood|all] [options of measure_program.py]
# PROGRAM defaults to build/release/bin/varno; use an optimised build with debug information
# (the release preset: RelWithDebInfo), since the cycle count is read with gdb.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:-$here/../build/release/bin/varno}")"
what="${2:-all}"
[ -x "$program" ] || { echo "no program at $program (build the release preset first)" >&2; exit 1; }

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
read -r number <&3
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT

python3 "$here/measure_program.py" "$what" --program "$program" --display ":$number" "${@:3}"
