#!/bin/bash
# The calibration check of a matcher's similarity on evaluation scores: at each threshold t
# the share of impostor pairs scoring t or more, against 10^(2 - t/12) %, the false
# acceptance rate the application shows for t. Reads the files `dactyra evaluate --scores`
# writes, one set each:
#
#   bench/accurate/calibration.sh SCORES...
#
# Prints per set the thresholds 12, 24, 36, 48 and the worst ratio share / bound over every
# t from 1 to 96 (at most 1 everywhere means the mapping holds), and exits 1 when it does not.
status=0
for scores in "$@"; do
  awk -v name="$scores" '
    $1 == "I" { impostors++; count[$4 < 0 ? 0 : $4]++ }
    END {
      if (impostors == 0) { print name ": no impostor pairs"; exit 1 }
      worst = 0; worst_t = 0
      line = name ":"
      for (t = 1; t <= 96; t++) {
        reached = 0
        for (s in count) if (s + 0 >= t) reached += count[s]
        share = 100 * reached / impostors
        bound = 10 ^ (2 - t / 12)
        if (t == 12 || t == 24 || t == 36 || t == 48) {
          line = line sprintf(" t=%d %.3f%% (bound %.3f%%)", t, share, bound)
        }
        if (share / bound > worst) { worst = share / bound; worst_t = t }
      }
      printf "%s; worst share/bound %.2f at t=%d\n", line, worst, worst_t
      exit worst > 1
    }' "$scores" || status=1
done
exit $status
