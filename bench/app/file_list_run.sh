#!/usr/bin/env bash
# Wall time of file-list runs through the demo's workflow, as an operator runs them on the
# console, for one or more builds side by side:
#
#   bench/app/file_list_run.sh CORE ROUNDS BUILD_DIR...
#
# The 80 images of FVC2002 DB1_B (500 dpi, finger IDs from their names) are enrolled as one
# file list into a new database (duplicates added: --yes), then identified as one file list
# against the 80 records. Each round runs every build once, in the order given, pinned to
# CORE; the script prints each build's median of the rounds for both runs, in seconds.
set -euo pipefail
core=$1
rounds=$2
shift 2
repo=$(cd "$(dirname "$0")/../.." && pwd)
set_folder="$repo/../shared/data/fvc2002/DB1_B"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
builds=()
for build in "$@"; do builds+=("$(realpath "$build")"); done
"${builds[0]}/bin/dactyra" filelist make "$set_folder" --dpi 500 \
  --finger-id '$(Left(NameNoExt, 3))' --out "$work/db1.arcfl" > /dev/null

seconds() {  # command... : the wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

for ((round = 0; round < rounds; ++round)); do
  for k in "${!builds[@]}"; do
    tool="${builds[$k]}/bin/dactyra"
    rm -f "$work/run.db"*
    seconds taskset -c "$core" "$tool" enroll --db "$work/run.db" --yes "$work/db1.arcfl" \
      >> "$work/enroll.$k"
    seconds taskset -c "$core" "$tool" run --mode identification --db "$work/run.db" \
      "$work/db1.arcfl" >> "$work/identify.$k"
  done
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
for k in "${!builds[@]}"; do
  echo "${builds[$k]}: enrollment $(median "$work/enroll.$k") s, identification $(median "$work/identify.$k") s"
done
