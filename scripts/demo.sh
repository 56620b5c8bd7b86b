#!/usr/bin/env bash
# The main job: scripts/demo.sh PATH_TO_DACTYRA
# Enrolls four impressions of each of four fingers (FVC2002 DB1_B, shipped in resources/demo)
# into a fresh database, then identifies four other impressions of those fingers and of a
# fifth finger that is not enrolled as a file-list run, which ends with the statistics
# report (times, speed, FAR over the fifth finger's probes, FRR over the others).
set -euo pipefail
dactyra="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$dactyra" version
echo
# The file lists name their images relative to their own folder.
cd "$root/resources/demo"
echo "== Enrollment: resources/demo/enroll.arcfl"
"$dactyra" enroll --db "$work/demo.db" --yes enroll.arcfl
echo
echo "== Identification: resources/demo/identify.arcfl"
"$dactyra" run --mode identification --db "$work/demo.db" identify.arcfl
