#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds the program and starts it (extra arguments are passed on;
# without any it runs on the built-in simulated mainboard).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
# Only what it starts: the program, the port helper and the graph module (not the tests).
cmake --build --preset release -j "$(nproc)" --target varno varno-portio varno_history_charts
[ $# -gt 0 ] || set -- --simulate
exec build/release/bin/varno "$@"
