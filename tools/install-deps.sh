#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages VARNO needs to build, run and test.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-translations-l10n qt6-multimedia-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsensors-dev libudev-dev udev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
  pulseaudio pulseaudio-utils sox
  x11-xserver-utils trayer
  xvfb openbox xdotool x11-utils libx11-dev libxcb1-dev imagemagick fonts-dejavu-core fonts-dejavu-extra
  dbus dbus-x11 libglib2.0-bin at-spi2-core python3 python3-gi gir1.2-atspi-2.0
  clang libclang-rt-14-dev
  dpkg-dev debhelper fakeroot file lintian desktop-file-utils appstream man-db librsvg2-bin systemd libcap2-bin
  prometheus
  weston xwayland qt6-wayland locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
