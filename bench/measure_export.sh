#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-program figures of the HTTP export: /metrics requests a second, the program's CPU with
# and without the endpoint while scraped once a second, and hostile clients against a running
# window (cycle interval, window switch delay, memory). Runs the real program on a private Xvfb.
#   bench/measure_export.sh [PROGRAM] [rate|cost|hostile|all] [options of measure_export.py]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:-$here/../build/release/bin/varno}")"
what="${2:-all}"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

"$here/with_display.sh" "$here/measure_export.py" "$what" --program "$program" "${@:3}"
