#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the binary packages twice and compares them byte for byte (make check-reproducible).
#
#   check-reproducible.sh FOLDER [JOBS]
#
# The two builds differ in what must not reach a package: the build folder's path (and its
# length), the time of day and time zone, and the umask. Both use the same SOURCE_DATE_EPOCH,
# the time of the last commit, as every build of one commit does. A difference is shown file by
# file, with diffoscope where it is installed.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 FOLDER [JOBS]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${2:-$(nproc)}
mkdir -p "$1"
folder=$(cd "$1" && pwd)
first="$folder/first"
second="$folder/second-build-in-a-longer-folder"
rm -rf "$first" "$second"

SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

(umask 022 && TZ=UTC "$root/scripts/build-deb.sh" "$first" --build=binary --jobs-try="$jobs")
(umask 002 && TZ=Pacific/Kiritimati "$root/scripts/build-deb.sh" "$second" --build=binary \
  --jobs-try="$jobs")

status=0
count=0
for package in "$first"/*.deb; do
  name=$(basename "$package")
  count=$((count + 1))
  if [[ ! -f "$second/$name" ]]; then
    echo "$name: built only once"
    status=1
  elif cmp -s "$package" "$second/$name"; then
    echo "$(sha256sum "$package" | cut -d' ' -f1)  $name: identical"
  else
    echo "$name: the two builds differ"
    sha256sum "$package" "$second/$name"
    if command -v diffoscope > /dev/null; then
      diffoscope "$package" "$second/$name" || true
    else
      diff <(dpkg-deb --contents "$package") <(dpkg-deb --contents "$second/$name") || true
    fi
    status=1
  fi
done
if [[ $count -eq 0 ]]; then
  echo "no package was built"
  status=1
fi
exit $status
