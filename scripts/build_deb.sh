#!/usr/bin/env bash
# Builds the Debian packages from the working tree as Debian builds them (dpkg-buildpackage
# over debian/) and checks them with lintian:
#
#   scripts/build_deb.sh [OUT_DIR]
#
# The tree's files (those git knows of, committed or not, ignored ones left out) are copied
# to OUT_DIR/source, where the build runs, so that the working tree and its parent folder get
# none of the build's files. OUT_DIR (default build-deb) receives the packages, the .changes
# file and lintian.txt. Exit code 0 when the packages were built and lintian reported no error
# and no warning.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$root/build-deb}")"
rm -rf "$out"
mkdir -p "$out/source"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$out/source"

cd "$out/source"
echo "== dpkg-buildpackage (log: $out/build.log)"
DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage --build=binary --no-sign >"$out/build.log" 2>&1 ||
  { tail -40 "$out/build.log"; exit 1; }
cd "$out"
rm -rf source
ls -1 "$out"/*.deb
echo "== lintian (all tags, informational ones too: $out/lintian.txt)"
lintian --info --display-info --display-experimental --pedantic --tag-display-limit 0 \
  "$out"/*.changes >"$out/lintian.txt" 2>&1 || true
cat "$out/lintian.txt"
! grep -qE '^[EW]: ' "$out/lintian.txt"
