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

# The tests whose code runs on several threads, under ThreadSanitizer.
tsan_targets=(base_threads_test parallel_matching_thread_test app_workflow_test roc_tests
  scanner_capture_test vendor_capture_test ui_thread_test demo_test)
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDACTYRA_TSAN=ON -DDACTYRA_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" -j "$(nproc)" --target "${tsan_targets[@]}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp
for target in "${tsan_targets[@]}"; do
  echo "== $target under ThreadSanitizer"
  "$root/build-tsan/bin/$target" --gtest_brief=1
done
