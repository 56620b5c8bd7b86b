#!/usr/bin/env bash
# Peak memory of `dactyra roc` in mode Full over a database of N records, run as an operator
# runs it, with the curve written (--csv) so that every part of the report is computed:
#
#   bench/app/roc_memory.sh BUILD_DIR N [CORE_LIST]
#
# The records are the 320 impressions of the FVC2002 B sets, repeated under finger IDs of
# their own for each repetition until N are stored. Prints the count, the resident peak in
# megabytes (GNU time's %M), the wall time and the curve's checksum (the same for the same
# records whatever the build, when its output is the same).
set -euo pipefail
build=$(realpath "$1")
count=$2
cores=${3:-10}
repo=$(cd "$(dirname "$0")/../.." && pwd)
data="$repo/../shared/data/fvc2002"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sql="$work/base.sql"
echo "CREATE TEMP TABLE base (finger TEXT, features BLOB);" > "$sql"
for set in 1 2 3 4; do
  for image in "$data/DB${set}_B"/*.tif; do
    name=$(basename "$image" .tif)
    record="$work/DB${set}_${name}.rec"
    "$build/bin/dactyra" extract "$image" --features "$record" > /dev/null
    echo "INSERT INTO base VALUES ('DB${set}_${name%_*}', readfile('$record'));" >> "$sql"
  done
done
"$build/bin/dactyra" db create "$work/roc.db" > /dev/null
cat >> "$sql" <<SQL
WITH RECURSIVE copy(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM copy WHERE k < $count / 320)
INSERT INTO Fingerprints (Features, FingerID)
  SELECT features, k || ':' || finger FROM copy, base ORDER BY k, base.rowid LIMIT $count;
SQL
sqlite3 -batch -bail "$work/roc.db" < "$sql"

cd "$work"
taskset -c "$cores" /usr/bin/time -f '%M %e' -o time.txt \
  "$build/bin/dactyra" roc --db roc.db --roc-mode Full --csv curve.csv > roc.log
read -r peak_kb seconds < time.txt
echo "records $count: peak $((peak_kb / 1024)) MB, $seconds s, curve $(md5sum < curve.csv | cut -c1-12)"
grep -E "^(Matched pairs|EER|FRR at FAR)" roc.log
