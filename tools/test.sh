#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed and starts an audio server with a null sink, then builds and runs
# every test for each preset given (default: dev, asan and tsan).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

# Besides the presets: "dist" builds as a distribution does, "package" makes, installs and
# checks the Debian package (as root).
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(dev asan tsan dist package)

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$runtime"
}
trap cleanup EXIT

# The widget tests run offscreen; every end-to-end test starts its own Xvfb display.

# An audio server with a null sink, so alarm sounds and beeps really play.
pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=ci norewinds=1" --load="module-always-sink" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink ci >/dev/null 2>&1 || true

# The audio tests fail rather than skip when the server above is missing.
export VARNO_REQUIRE_AUDIO=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for preset in "${presets[@]}"; do
  case "$preset" in
    dist)
      # The project's defaults from clean folders, where warnings are not errors: CMake's
      # Release flags, and Debian's own build flags at -O3.
      echo "=== dist: Release build with the project's defaults"
      rm -rf build/dist-release build/dist-o3
      cmake -S . -B build/dist-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
      cmake --build build/dist-release -j "$(nproc)"
      # The program alone: the tests are built with the presets already, and this build is
      # about the optimiser's view of the program's code.
      echo "=== dist: Debian's build flags with -O3"
      CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) -O3" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
        cmake -S . -B build/dist-o3 -DVARNO_BUILD_TESTS=OFF -DVARNO_BUILD_BENCH=OFF
      cmake --build build/dist-o3 -j "$(nproc)"
      ;;
    package)
      echo "=== package: build, install, check, remove"
      # dpkg-buildpackage builds the package from a clean copy of the tree, with Debian's
      # hardened flags; a compiler cache set up by the caller (if any) is passed on.
      as_root=()
      [ "$(id -u)" -eq 0 ] ||
        as_root=(sudo --preserve-env=CMAKE_CXX_COMPILER_LAUNCHER,CMAKE_C_COMPILER_LAUNCHER,CCACHE_DIR,CCACHE_BASEDIR)
      "${as_root[@]}" tools/package-test.sh
      ;;
    *)
      echo "=== $preset: configure, build, test"
      cmake --preset "$preset"
      cmake --build --preset "$preset" -j "$(nproc)"
      ctest --preset "$preset" -j 2
      ;;
  esac
done
