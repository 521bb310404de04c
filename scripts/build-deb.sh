#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds Tarnu Mail's Debian packages from debian/ the way a distribution does, from a copy of the
# source tree, so that nothing dpkg-buildpackage writes (its build tree, debian/tarnu-mail, the
# packages it leaves beside the source) lands in the working tree or above it.
#
#   build-deb.sh OUTDIR [DPKG-BUILDPACKAGE-OPTION…]
#
# The copy holds the files git knows, as they are in the working tree (changes not yet committed
# included), plus new files that are not ignored; it goes to OUTDIR/tarnu-mail-VERSION, and the
# packages (.dsc, .tar.xz, .deb, .changes, …) to OUTDIR. SOURCE_DATE_EPOCH, the time that every
# date in the packages is clamped to, is the time of the last commit unless it is set already.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUTDIR [DPKG-BUILDPACKAGE-OPTION…]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift

version=$(dpkg-parsechangelog --file "$root/debian/changelog" --show-field Version)
source="$out/tarnu-mail-$version"
rm -rf "$source"
rm -f "$out"/tarnu-mail_* "$out"/tarnu-mail-dbgsym_*
mkdir -p "$source"
(
  cd "$root"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      # A file deleted in the working tree but not yet in git is left out, as it will be.
      [[ -e "$file" || -L "$file" ]] && printf '%s\0' "$file"
    done |
    tar --null --files-from=- --create --file=- | tar --extract --file=- --directory="$source"
)

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
# The packages' files take their times from the sources they are copied from, clamped to
# SOURCE_DATE_EPOCH; a source file older than that would keep the time it has in this working
# tree. Every copied file gets SOURCE_DATE_EPOCH, so that the packages do not depend on when the
# tree was checked out or last touched.
find "$source" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
cd "$source"
dpkg-buildpackage --unsigned-source --unsigned-changes "$@"
