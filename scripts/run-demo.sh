#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the bundled demo web client on 127.0.0.1 and opens Tarnu Mail on it, with settings and
# web data in a temporary folder of their own, so that the user's own settings stay untouched.
set -euo pipefail

build=${1:-build}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "make run needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set)." >&2
  exit 1
fi

demo=$(mktemp -d -t tarnu-demo-XXXXXX)
server_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT

coproc SERVER { exec "$build/tarnu-test-server" --port 0; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"
echo "Demo web client: http://127.0.0.1:$port"

mkdir -p "$demo/config/tarnu-mail"
printf '[settings]\nserver=http://127.0.0.1:%s\n' "$port" > "$demo/config/tarnu-mail/settings.ini"

# Tarnu Mail runs once per session: a second start hands over to the first. When the user already
# runs it with their own server, the demo gets a session bus of its own instead.
launcher=()
if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
     --method org.freedesktop.DBus.NameHasOwner app.tarnu.Mail 2>/dev/null | grep -q true; then
  echo "Tarnu Mail is already running; the demo opens on a private session bus." >&2
  launcher=(dbus-run-session --)
fi

XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" XDG_CACHE_HOME="$demo/cache" \
  "${launcher[@]}" "$build/tarnu-mail" || true
