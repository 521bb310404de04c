#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tarnu Mail need, and only
# those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config clang-format
  libgtk-4-dev libwebkitgtk-6.0-dev libsoup-3.0-dev nlohmann-json3-dev
  libgtest-dev googletest
  # run and test under a virtual display with a private session bus
  xvfb xauth dbus dbus-x11 at-spi2-core openbox xdotool wmctrl x11-utils desktop-file-utils
  python3 python3-gi python3-pytest python3-pytest-xdist gir1.2-atspi-2.0 gir1.2-gtk-4.0
  gir1.2-gdkpixbuf-2.0 fonts-dejavu-core
  # a microphone for the media tests: a sound server with a null source
  pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
