#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages as a user gets them (varno, the desktop program, and varno-exporter, the
# program without windows with the service and the port helper): builds them with
# dpkg-buildpackage from a clean copy of the tree, checks them (lintian pedantic, the exporter's
# dependencies free of the libraries of windows and sound, the hardening of every binary, desktop
# entry, AppStream file, manual pages, the service unit's verification and security score),
# installs them with apt-get, checks the port helper's group, mode and capabilities, starts the installed program
# as the desktop menu would (fresh home, empty current directory, under Xvfb), removes it (no
# file and no link to its units left) and purges them, and lists what is left. Installs and
# removes a package: run as root, on a CI machine.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-test: must run as root (it installs a package)" >&2; exit 1; }
for package in varno varno-exporter; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    echo "package-test: $package is already installed here; not touching it" >&2
    exit 1
  fi
done

# Where the package is built: a copy of the tracked (and new, not ignored) files, so nothing of
# a developer's build folders gets in. The compiler cache, when the caller set one up
# (CMAKE_CXX_COMPILER_LAUNCHER=ccache ...), is used: a second run rebuilds little.
out=${1:-build/package-deb}
app_id=io.github.varno.Varno
helper=/usr/libexec/varno/varno-portio
unit=/lib/systemd/system/varno.service
user_unit=/usr/lib/systemd/user/varno.service
step() { echo "--- package: $*"; }
fail() { echo "package-test: $*" >&2; exit 1; }

step "dpkg-buildpackage -us -uc -b (a clean copy in $out)"
rm -rf "$out"
mkdir -p "$out/varno"
git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xf - -C "$out/varno"
if ! (cd "$out/varno" && dpkg-buildpackage -us -uc -b -j"$(nproc)") > "$out/build.log" 2>&1; then
  tail -50 "$out/build.log" >&2
  fail "dpkg-buildpackage failed (the whole log: $out/build.log)"
fi
one_deb() {
  local debs=("$out"/"$1"_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one $1_*.deb in $out"
  echo "$(cd "$out" && pwd)/$(basename "${debs[0]}")"
}
deb=$(one_deb varno)
exporter_deb=$(one_deb varno-exporter)
changes=("$out"/varno_*.changes)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --info "$exporter_deb" | sed -n '/Package:/,$p'

step "varno-exporter depends on no library of windows, pictures or sound"
exporter_depends=$(dpkg-deb --field "$exporter_deb" Depends)
echo "Depends: $exporter_depends"
forbidden=$(tr ',' '\n' <<<"$exporter_depends" | grep -Ei 'libqt6(widgets|gui|multimedia|opengl|charts)|gstreamer|libpulse|libx11|libxcb|libgl1|libegl|libopengl' || true)
[ -z "$forbidden" ] || fail "varno-exporter depends on: $forbidden"
dpkg-deb --field "$deb" Depends | grep -q "varno-exporter (= " || fail "varno does not depend on its varno-exporter"

step "lintian -I --pedantic (every tag fails, but those debian/*.lintian-overrides explain)"
lintian -I --pedantic --fail-on error,warning,info,pedantic "${changes[0]}"

step "hardening: full RELRO and bindnow on every binary, PIE and fortify on the programs"
unpacked="$out/unpacked"
dpkg-deb -x "$deb" "$unpacked"
dpkg-deb -x "$exporter_deb" "$unpacked"
# (grep reads all of its input: with pipefail, grep -q ending early would fail the pipe.)
elves=0
while IFS= read -r -d '' f; do
  file -b "$f" | grep '^ELF' >/dev/null || continue
  elves=$((elves + 1))
  name=${f#"$unpacked"}
  readelf -lW "$f" | grep GNU_RELRO >/dev/null || fail "$name: no RELRO"
  readelf -dW "$f" | grep -E 'BIND_NOW|FLAGS_1.*NOW' >/dev/null || fail "$name: no bindnow (partial RELRO)"
  if readelf -hW "$f" | grep 'Position-Independent Executable' >/dev/null; then
    nm -D "$f" | grep '_chk@' >/dev/null || fail "$name: no fortified function"
    echo "$name: PIE, full RELRO, fortified"
  else
    echo "$name: full RELRO"
  fi
done < <(find "$unpacked" -type f -print0)
[ "$elves" -ge 3 ] || fail "only $elves binaries in the package"
readelf -hW "$unpacked$helper" | grep 'Position-Independent Executable' >/dev/null || fail "$helper is not PIE"

step "manual pages"
for page in varno varno-exporter; do
  warnings=$(MANWIDTH=80 man --warnings -l "$unpacked/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page.1: $warnings" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
  if dpkg-query -W varno >/dev/null 2>&1 || dpkg-query -W varno-exporter >/dev/null 2>&1; then
    apt-get -o DPkg::Lock::Timeout=600 purge -y -q varno varno-exporter >/dev/null || true
  fi
}
trap cleanup EXIT

step "apt-get install"
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout=600 install -y -q "./$(basename "$deb")" "./$(basename "$exporter_deb")")
dpkg -L varno > "$work/files"
dpkg -L varno-exporter > "$work/exporter-files"

step "installed files"
desktop-file-validate "/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
for f in /usr/bin/varno /usr/share/varno/sounds/CPUWarn.Wav /usr/share/varno/sounds/MBWarn.Wav \
         /usr/share/man/man1/varno.1.gz /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
         /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$app_id.png \
         /usr/share/varno/translations/varno_{de,fr}.qm; do
  grep -qx "$f" "$work/files" || { echo "package-test: $f is not in varno" >&2; exit 1; }
done
# The modules the program loads when first needed: the sound, the graphs, the HTTP export.
for m in varno-audio varno-history-charts varno-export; do
  f="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/varno/$m.so"
  grep -qx "$f" "$work/files" || { echo "package-test: $f is not in varno" >&2; exit 1; }
done
for f in /usr/bin/varno-exporter /usr/share/man/man1/varno-exporter.1.gz \
         /usr/share/varno/prometheus/varno.rules.yml /usr/share/varno/grafana/varno-dashboard.json \
         "$helper" "$unit" "$user_unit"; do
  grep -qx "$f" "$work/exporter-files" || { echo "package-test: $f is not in varno-exporter" >&2; exit 1; }
done
MANWIDTH=80 man --warnings varno >/dev/null
MANWIDTH=80 man --warnings varno-exporter >/dev/null

step "the port helper: root:varno 0750 with its two capabilities; the group has no member"
getent group varno >/dev/null || fail "no group varno"
[ -z "$(getent group varno | cut -d: -f4)" ] || fail "the group varno has members: $(getent group varno)"
[ "$(stat -c '%U:%G %a' "$helper")" = "root:varno 750" ] || fail "$helper is $(stat -c '%U:%G %a' "$helper")"
caps=$(getcap "$helper")
echo "$caps"
case "$caps" in
  *cap_dac_override,cap_sys_rawio=ep*) ;;
  *) fail "$helper has not its capabilities: '$caps'" ;;
esac
# Anybody else cannot even start it; a member of the group can.
if runuser -u nobody -- "$helper" --version >/dev/null 2>&1; then fail "nobody could run $helper"; fi
runuser -u nobody -g nogroup -G varno -- "$helper" --version | grep -q '^varno-portio ' ||
  fail "a member of varno cannot run $helper"

step "the service units: systemd-analyze verify, and the system unit's security score"
grep -qx 'ExecStart=/usr/bin/varno-exporter --serve=127.0.0.1:9873' "$unit" || fail "$unit: ExecStart"
systemd-analyze verify "$unit"
mkdir -m 700 "$work/user-runtime"
XDG_RUNTIME_DIR="$work/user-runtime" systemd-analyze --user verify "$user_unit"
security=$(systemd-analyze security --offline=true --no-pager "$unit")
score=$(sed -n 's/.*Overall exposure level for varno.service: \([0-9.]*\).*/\1/p' <<<"$security")
echo "overall exposure: $score"
[ -n "$score" ] && awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' ||
  { grep -v '✓' <<<"$security" >&2; fail "security score ${score:-unknown} above 2.0"; }

step "the installed program"
(cd / && /usr/bin/varno --version) | grep -qx "varno [0-9.]*"
(cd / && /usr/bin/varno --list-sensors) > "$work/list-sensors.txt"
head -5 "$work/list-sensors.txt"
(cd / && /usr/bin/varno-exporter --version) | grep -qx "varno-exporter [0-9.]*"
# What the installed exporter loads, every library through its dependencies.
if ldd /usr/bin/varno-exporter | grep -Ei 'libQt6(Widgets|Gui|Multimedia)|libgst|libpulse'; then
  fail "the installed varno-exporter loads a library of windows or sound"
fi
echo "varno-exporter loads: $(ldd /usr/bin/varno-exporter | awk '{print $1}' | tr '\n' ' ')"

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

step "apt-get remove (with both units enabled, as an administrator would)"
systemctl enable varno.service
systemctl --global enable varno.service
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove -y -q varno varno-exporter
left=0
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder that stays is one other packages (or the system) own as well; /lib is a link to
  # usr/lib on a merged /usr.
  if [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  if [ -d "$path" ] && [ -n "$(ls -A "$path")" ]; then continue; fi
  echo "package-test: left behind: $path" >&2
  left=1
done < <(cat "$work/files" "$work/exporter-files")
[ "$left" -eq 0 ]
echo "none of the $(cat "$work/files" "$work/exporter-files" | wc -l) paths of the packages is left"
links=$(find /etc/systemd -name 'varno*')
[ -z "$links" ] || fail "links left in /etc/systemd: $links"
echo "no link to its units is left in /etc/systemd"
[ -f "$ini" ]  # the user's settings stay

step "apt-get purge"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -q varno varno-exporter
for package in varno varno-exporter; do
  dpkg-query -W "$package" >/dev/null 2>&1 && fail "dpkg still knows $package: $(dpkg-query -W -f='${Status}' "$package")"
done
dpkg-statoverride --list "$helper" >/dev/null && fail "the override of $helper is left"
for path in /var/lib/varno /var/lib/private/varno /var/lib/systemd/deb-systemd-helper-enabled/varno.service.dsh-also; do
  [ -e "$path" ] && fail "left after purge: $path"
done
echo "what is left after purge: the system group ($(getent group varno)), kept as Debian keeps"
echo "system groups, and the user's settings ($ini)"
echo "package-test: all checks passed"
