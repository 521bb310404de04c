#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs the Debian 12 packages that one task needs, and only those that are missing. Uses
# sudo when not run as root.
#
#   install-deps.sh run    build Tarnu Mail and run it (make run, make build with TARNU_TESTS=OFF)
#   install-deps.sh deb    build the Debian package and check it (make deb)
#   install-deps.sh test   build with the tests and run every test (make build, make test)
set -euo pipefail

build=(
  build-essential cmake pkg-config
  libgtk-4-dev libwebkitgtk-6.0-dev libsoup-3.0-dev nlohmann-json3-dev
  libenchant-2-dev # lists the spelling dictionaries, as the engine finds them
  librsvg2-bin # renders the icon's PNG sizes
)
# What the program and the demo (scripts/run-demo.sh) need at run time beyond the libraries the
# build brings: a session bus, gdbus, and GStreamer's common plugins for the web client's sounds.
run=(
  dbus libglib2.0-bin gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)
deb=(
  dpkg-dev file lintian
)
test=(
  clang-format libgtest-dev googletest
  # fuzzing the core: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # the end-to-end tests: a virtual display with a private session bus, read through AT-SPI
  xvfb xauth dbus-x11 at-spi2-core openbox xdotool wmctrl x11-utils desktop-file-utils
  python3 python3-gi python3-pytest python3-pytest-xdist gir1.2-atspi-2.0 gir1.2-gtk-4.0
  gir1.2-gdkpixbuf-2.0 fonts-dejavu-core
  # spell-checking: the engine finds dictionaries through enchant; the tests type English
  hunspell-en-us
  # a microphone for the media tests: a sound server with a null source
  pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
  # the installation test: metadata validation and the manual page
  appstream man-db
  # the certificate tests: a local HTTPS server with certificates made in the test
  openssl python3-cryptography
  # a real webmail for the end-to-end tests: Roundcube on PHP's built-in server, Dovecot for IMAP
  # and an SMTP sink, all started by the tests themselves. php-cgi comes before roundcube-core so
  # that PHP's need for a server module is met by the CGI binary rather than by Apache.
  php-cgi roundcube-core roundcube-sqlite3 roundcube-plugins dovecot-imapd python3-aiosmtpd
)

packages=()
case "${1:-}" in
  run) packages=("${build[@]}" "${run[@]}") ;;
  deb) packages=("${build[@]}" "${deb[@]}") ;;
  test) packages=("${build[@]}" "${run[@]}" "${deb[@]}" "${test[@]}") ;;
  *)
    echo "usage: $0 run|deb|test" >&2
    exit 2
    ;;
esac

installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" == "install ok installed" ]]
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The tests run their own Dovecot and Roundcube. What installing these packages would set up for
# the whole system is left out: no database for the system's Roundcube, and the system's IMAP
# server and Roundcube's clean-up timers, which a machine with systemd starts, stopped again. Only
# what this run installs anew is touched.
unwanted=()
if ! installed roundcube-core && [[ " ${missing[*]} " == *" roundcube-core "* ]]; then
  echo "roundcube-core roundcube/dbconfig-install boolean false" | "${sudo[@]}" debconf-set-selections
  unwanted+=(roundcube-cleandb.timer roundcube-gc.timer)
fi
if ! installed dovecot-core && [[ " ${missing[*]} " == *" dovecot-imapd "* ]]; then
  unwanted+=(dovecot.service dovecot.socket)
fi

if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ ${#unwanted[@]} -gt 0 && -d /run/systemd/system ]]; then
  "${sudo[@]}" systemctl disable --now "${unwanted[@]}" || true
fi
