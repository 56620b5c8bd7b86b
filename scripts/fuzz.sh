#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a bounded time:
# scripts/fuzz.sh [SECONDS_EACH]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDACTYRA_FUZZ=ON -DDACTYRA_TESTS=ON -DDACTYRA_BENCH=OFF >/dev/null
# Only the fuzzers: the rest of the tree is built and tested by the other steps.
fuzz_targets=$(cd "$root/build-fuzz" && ninja -t targets all | grep -oE '^fuzz_[a-z0-9_]+:' | tr -d ':' | sort -u)
cmake --build "$root/build-fuzz" -j "$(nproc)" --target $fuzz_targets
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
