#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs the Debian 12 packages that one task needs, and only those that are missing. Uses
# sudo when not run as root.
#
#   install-deps.sh run    build Tarnu Mail and run it (make run, make build with TARNU_TESTS=OFF)
#   install-deps.sh deb    build the Debian packages and check them (make deb)
#   install-deps.sh test   build with the tests and run every test (make build, make test)
#   install-deps.sh --list run|deb|test
#                          print the packages of that task, one a line, and install nothing
set -euo pipefail

# The build and the deb lists together are the Build-Depends of debian/control, apart from
# build-essential, which every Debian build has, and lintian, which checks the packages but is no
# part of building them; the installation test compares them.
build=(
  build-essential cmake pkg-config
  libgtk-4-dev libwebkitgtk-6.0-dev libsoup-3.0-dev nlohmann-json3-dev
  libenchant-2-dev # lists the spelling dictionaries, as the engine finds them
  librsvg2-bin # renders the icon's PNG sizes
  gettext # the translations: xgettext and msgfmt
)
# What the program and the demo (scripts/run-demo.sh) need at run time beyond the libraries the
# build brings: a session bus, gdbus, and GStreamer's common plugins for the web client's sounds.
run=(
  dbus libglib2.0-bin gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)
deb=(
  debhelper
  libgtest-dev # the unit tests, which dh_auto_test runs
  lintian
)
test=(
  clang-format libgtest-dev googletest
  # fuzzing the core: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # the end-to-end tests: a virtual display with a private session bus, read through AT-SPI
  xvfb xauth dbus-x11 at-spi2-core openbox xdotool wmctrl x11-utils desktop-file-utils
  python3 python3-gi python3-pytest python3-pytest-xdist gir1.2-atspi-2.0 gir1.2-gtk-4.0
  gir1.2-gdkpixbuf-2.0 fonts-dejavu-core
  # the same tests' Wayland set: a compositor with a headless backend, started by the tests
  weston
  # spell-checking: the engine finds dictionaries through enchant; the tests type English
  hunspell-en-us
  # a microphone for the media tests: a sound server with a null source
  pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
  # the installation test: metadata validation and the manual page
  appstream man-db
  # the certificate tests: a local HTTPS server with certificates made in the test
  openssl python3-cryptography
  # the translation tests run the program in German: the locale's data (generated below)
  locales
  # a real webmail for the end-to-end tests: Roundcube on PHP's built-in server, Dovecot for IMAP
  # and an SMTP sink, all started by the tests themselves. php-cgi comes before roundcube-core so
  # that PHP's need for a server module is met by the CGI binary rather than by Apache.
  php-cgi roundcube-core roundcube-sqlite3 roundcube-plugins dovecot-imapd python3-aiosmtpd
  # a second real webmail on the same mail server: SOGo with its PostgreSQL database and its
  # memcached, started by the tests too; bubblewrap hides the system's SOGo configuration from it
  sogo postgresql memcached bubblewrap
)

list=false
if [[ "${1:-}" == "--list" ]]; then
  list=true
  shift
fi

packages=()
case "${1:-}" in
  run) packages=("${build[@]}" "${run[@]}") ;;
  deb) packages=("${build[@]}" "${deb[@]}") ;;
  test) packages=("${build[@]}" "${run[@]}" "${deb[@]}" "${test[@]}") ;;
  *)
    echo "usage: $0 [--list] run|deb|test" >&2
    exit 2
    ;;
esac

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" == "install ok installed" ]]
}

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

# The tests' German locale, generated once: setlocale() takes only a locale the system has.
locales_for_tests() {
  [[ "${1:-}" == test ]] || return 0
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return 0
  echo "Generating the de_DE.UTF-8 locale"
  if [[ -f /etc/locale.gen ]] && command -v locale-gen >/dev/null; then
    # Debian regenerates every locale from /etc/locale.gen, so the locale is listed there.
    if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
      "${sudo[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen; then
      echo "de_DE.UTF-8 UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo[@]}" locale-gen
  else
    "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  locales_for_tests "${1:-}"
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive

# The tests run their own Dovecot, Roundcube and SOGo. What installing these packages would set up
# for the whole system is left out: no database for the system's Roundcube, and the system's IMAP
# server, Roundcube's clean-up timers, SOGo, its database server, its cache and GNUstep's name
# server, which a machine with systemd starts, stopped again. Only what this run installs anew is
# touched.
unwanted=()
if ! installed roundcube-core && [[ " ${missing[*]} " == *" roundcube-core "* ]]; then
  echo "roundcube-core roundcube/dbconfig-install boolean false" | "${sudo[@]}" debconf-set-selections
  unwanted+=(roundcube-cleandb.timer roundcube-gc.timer)
fi
if ! installed dovecot-core && [[ " ${missing[*]} " == *" dovecot-imapd "* ]]; then
  unwanted+=(dovecot.service dovecot.socket)
fi
if [[ " ${missing[*]} " == *" sogo "* ]]; then
  unwanted+=(sogo.service)
  installed gnustep-base-runtime || unwanted+=(gdomap.service)
fi
if ! installed postgresql-common && [[ " ${missing[*]} " == *" postgresql "* ]]; then
  unwanted+=(postgresql.service)
fi
if [[ " ${missing[*]} " == *" memcached "* ]]; then
  unwanted+=(memcached.service)
fi

if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# One at a time: systemctl gives up on the whole list when one unit of it is unknown.
if [[ ${#unwanted[@]} -gt 0 && -d /run/systemd/system ]]; then
  for unit in "${unwanted[@]}"; do
    "${sudo[@]}" systemctl disable --now "$unit" || true
  done
fi

locales_for_tests "${1:-}"
