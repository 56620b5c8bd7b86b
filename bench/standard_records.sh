#!/usr/bin/env bash
# Accuracy of standard minutiae records against the engine's own records, both matched on
# minutiae alone: every FVC2002 B image exported as ISO/IEC 19794-2 and ANSI/INCITS 378,
# then `dactyra evaluate` over the images (--minutiae-only) and over file lists of the
# exported records (read back by evaluate, which matches them on minutiae alone).
# bench/standard_records.sh [BUILD_DIR] [WORK_DIR] [SPEED]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dactyra="${1:-$root/build}/bin/dactyra"
work="${2:-$(mktemp -d)}"
speed="${3:-high}"
data="$root/../shared/data/fvc2002"
for entry in DB1_B:500 DB2_B:569 DB3_B:500 DB4_B:500; do
  set_name="${entry%%:*}"
  dpi="${entry##*:}"
  for format in iso ansi; do
    mkdir -p "$work/$format/$set_name"
    list="$work/${format}_$set_name.arcfl"
    : >"$list"
    for image in "$data/$set_name"/*.tif; do
      name="$(basename "$image" .tif)"
      record="$format/$set_name/$name.$format"
      [[ -f "$work/$record" ]] ||
        "$dactyra" template export "$image" --format "$format" --dpi "$dpi" --out "$work/$record" >/dev/null
      printf '%s\t%d\t%s\n' "$record" "$dpi" "${name%_*}" >>"$list"
    done
  done
  echo "== $set_name, speed $speed"
  printf 'engine, all features:  '
  "$dactyra" evaluate "$data/$set_name" --dpi "$dpi" --mode 0 --speed "$speed" | grep '^EER'
  printf 'engine, minutiae only: '
  "$dactyra" evaluate "$data/$set_name" --dpi "$dpi" --mode 0 --speed "$speed" --minutiae-only |
    grep '^EER'
  for format in iso ansi; do
    printf '%-23s' "$format records:"
    "$dactyra" evaluate "$work/${format}_$set_name.arcfl" --mode 0 --speed "$speed" | grep '^EER'
  done
done
