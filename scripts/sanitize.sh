#!/usr/bin/env bash
# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), then
# the thread tests under ThreadSanitizer (build-tsan/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDACTYRA_SANITIZE=ON -DDACTYRA_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build-asan" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 1200)

tsan_tests=$(cd "$root" && ls -d tests/*thread* 2>/dev/null | xargs -r -n1 basename || true)
if [[ -n "$tsan_tests" ]]; then
  cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDACTYRA_TSAN=ON -DDACTYRA_BENCH=OFF >/dev/null
  targets=$(cd "$root/build-tsan" && ninja -t targets all | grep -oE '^[a-z_]*thread[a-z_]*test:' \
    | tr -d ':' | sort -u)
  if [[ -n "$targets" ]]; then
    cmake --build "$root/build-tsan" -j "$(nproc)" --target $targets
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    (cd "$root/build-tsan" && ctest --output-on-failure -R thread --timeout 600)
  fi
fi
