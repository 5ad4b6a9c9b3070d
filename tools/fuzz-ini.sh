#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the settings-file reader with libFuzzer (clang, ASan + UBSan) for a number of seconds.
# Usage: tools/fuzz-ini.sh [seconds=60] [build-dir=build/fuzz-ini] [extra libFuzzer options...]
# The stored corpus (tests/settings/fuzz_corpus) seeds a working corpus in the build directory; new
# inputs stay there. A failing input is written to the build directory as crash-*; add it to
# the stored corpus once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${2:-build/fuzz-ini}
shift $(( $# > 2 ? 2 : $# ))

mkdir -p "$build/corpus"
clang++ -std=c++20 -g -O1 -Wall -Wextra -Wpedantic -Werror \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
  -Isrc/settings \
  tests/settings/fuzz_ini.cpp src/settings/Conversions.cpp src/settings/IniFile.cpp src/settings/SettingsRecord.cpp \
  -o "$build/fuzz_ini"

cp -n tests/settings/fuzz_corpus/* "$build/corpus/" 2>/dev/null || true
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One job: the machine is shared. Inputs up to 16 KiB keep the runs fast (the stored corpus and
# the unit tests cover far longer lines); pass -max_len=N to change it.
exec "$build/fuzz_ini" "$build/corpus" \
  -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" -print_final_stats=1 "$@"
