#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a bounded time:
# scripts/fuzz.sh [SECONDS_EACH]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
CC=clang CXX=clang++ bash "$root/scripts/build.sh" build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDACTYRA_FUZZ=ON -DDACTYRA_TESTS=ON -DDACTYRA_BENCH=OFF
mkdir -p "$root/build-fuzz/corpus"
status=0
for fuzzer in "$root"/build-fuzz/bin/fuzz_*; do
  name="$(basename "$fuzzer")"
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/tests/fuzz/seeds/$name"
  [[ -d "$seeds" ]] || seeds=""
  echo "== $name: ${seconds}s"
  if ! (cd "$root/build-fuzz" && "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
          -print_final_stats=0 "$corpus" $seeds >"$corpus.log" 2>&1); then
    echo "$name found a problem:"
    tail -n 60 "$corpus.log"
    status=1
  else
    grep -E '^#[0-9]+.*DONE' "$corpus.log" | tail -n 1 || true
  fi
done
exit $status
