#!/usr/bin/env bash
# The Debian package as a user gets it: builds it, checks it (lintian, desktop entry, AppStream
# file, manual page), installs it with apt-get, starts the installed program as the desktop menu
# would (fresh home, empty current directory, under Xvfb), removes it and checks that none of
# its files is left. Installs and removes a package: run as root, on a CI machine.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-test: must run as root (it installs a package)" >&2; exit 1; }
if dpkg-query -W -f='${Status}' varno 2>/dev/null | grep -q "install ok installed"; then
  echo "package-test: varno is already installed here; not touching it" >&2
  exit 1
fi

# A build folder may be given: one already configured with -DCMAKE_INSTALL_PREFIX=/usr (CI
# passes its Release build). Without one, a Release build of the program alone is made.
build=${1:-build/package}
app_id=io.github.varno.Varno
step() { echo "--- package: $*"; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  step "configure (Release, installed under /usr)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVARNO_BUILD_TESTS=OFF -DVARNO_BUILD_BENCH=OFF >/dev/null
fi
grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$build/CMakeCache.txt" ||
  { echo "package-test: $build is not configured for /usr" >&2; exit 1; }
step "build"
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/varno_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/varno_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package-test: expected one varno_*.deb" >&2; exit 1; }
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

step "manual page"
warnings=$(MANWIDTH=80 man --warnings -l "$build/resources/varno.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }

step "lintian"
lintian --fail-on error --info "$deb"

work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
  if dpkg-query -W -f='${Status}' varno 2>/dev/null | grep -q "install ok installed"; then
    apt-get -o DPkg::Lock::Timeout=600 remove -y -q varno >/dev/null || true
  fi
}
trap cleanup EXIT

step "apt-get install"
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout=600 install -y -q "./$(basename "$deb")")
dpkg -L varno > "$work/files"

step "installed files"
desktop-file-validate "/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
for f in /usr/bin/varno /usr/share/varno/sounds/CPUWarn.Wav /usr/share/varno/sounds/MBWarn.Wav \
         /usr/share/man/man1/varno.1.gz /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
         /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$app_id.png; do
  grep -qx "$f" "$work/files" || { echo "package-test: $f is not in the package" >&2; exit 1; }
done
MANWIDTH=80 man --warnings varno >/dev/null

step "the installed program"
(cd / && /usr/bin/varno --version) | grep -qx "varno [0-9.]*"
(cd / && /usr/bin/varno --list-sensors) > "$work/list-sensors.txt"
head -5 "$work/list-sensors.txt"

step "started from the desktop entry: fresh home, empty current directory"
exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$app_id.desktop" | head -1)
exec_line=${exec_line//%[fFuUick]/}
home="$work/home"
cwd="$work/cwd"
runtime="$work/runtime"
mkdir -m 700 "$home" "$cwd" "$runtime"
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
read -r -u 3 number
display=":$number"
# The desktop's environment and nothing of ours: PATH, HOME, the display, the runtime folder.
start_app() {
  (cd "$cwd" && exec env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" DISPLAY="$display" \
    XDG_RUNTIME_DIR="$runtime" sh -c "exec $exec_line") &
  app=$!
}
main_window() {
  local w=""
  for _ in $(seq 100); do
    w=$(DISPLAY=$display xdotool search --onlyvisible --name '^VARNO Monitor$' 2>/dev/null | head -1) && [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || { echo "package-test: no \"VARNO Monitor\" window" >&2; return 1; }
  echo "$w"
}
press_exit() {  # the Exit button at client position 176+30, 195+15
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$1")"
  DISPLAY=$display xdotool mousemove $((X + 206)) $((Y + 210)) click 1
  local rc=0
  wait "$app" || rc=$?
  app=""
  [ "$rc" -eq 0 ] || { echo "package-test: exit code $rc" >&2; return 1; }
}
start_app
win=$(main_window)
DISPLAY=$display xdotool windowmove "$win" 300 200
sleep 0.5
press_exit "$win"
ini="$home/.config/varno/VARNO.INI"
[ -f "$ini" ] || { echo "package-test: Exit wrote no $ini" >&2; exit 1; }
grep -q "^Pos_LEFT=300" "$ini" || { echo "package-test: $ini has no Pos_LEFT=300" >&2; cat "$ini" >&2; exit 1; }
[ -z "$(ls -A "$cwd")" ] || { echo "package-test: files in the current directory: $(ls -A "$cwd")" >&2; exit 1; }
echo "Exit wrote $ini and nothing in the current directory:"
cat -v "$ini"
start_app
win=$(main_window)
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$win")"
[ "$X,$Y" = "300,200" ] || { echo "package-test: reopened at $X,$Y, not 300,200" >&2; exit 1; }
echo "the next start opened at $X,$Y"
press_exit "$win"
[ -z "$(ls -A "$cwd")" ] || { echo "package-test: files in the current directory: $(ls -A "$cwd")" >&2; exit 1; }
kill "$xvfb" 2>/dev/null || true
xvfb=""

step "apt-get remove"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove -y -q varno
left=0
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder that stays is one other packages (or the system) own as well.
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  if [ -d "$path" ] && [ ! -L "$path" ] && [ -n "$(ls -A "$path")" ]; then continue; fi
  echo "package-test: left behind: $path" >&2
  left=1
done < "$work/files"
[ "$left" -eq 0 ]
echo "none of the $(wc -l < "$work/files") paths of the package is left"
[ -f "$ini" ]  # the user's settings stay
echo "package-test: all checks passed"
