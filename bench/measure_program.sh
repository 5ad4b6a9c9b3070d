#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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

"$here/with_display.sh" "$here/measure_program.py" "$what" --program "$program" "${@:3}"
