#!/usr/bin/env bash
# Whole-program figures of the HTTP export: /metrics requests a second, the program's CPU with
# and without the endpoint while scraped once a second, and hostile clients against a running
# window (cycle interval, window switch delay, memory). Runs the real program on a private Xvfb.
#   bench/measure_export.sh [PROGRAM] [rate|cost|hostile|all] [options of measure_export.py]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:-$here/../build/release/bin/varno}")"
what="${2:-all}"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
read -r number <&3
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT

python3 "$here/measure_export.py" "$what" --program "$program" --display ":$number" "${@:3}"
