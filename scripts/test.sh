#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: first the
# unit and integration tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then every test on the normal build. ctest's summary of that last run closes
# the output.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

echo "== sanitizer build (build-sanitize) =="
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest -LE gui --output-on-failure -j "$jobs" --timeout 300 >ctest.log 2>&1) || {
  cat build-sanitize/ctest.log
  exit 1
}
tail -n 3 build-sanitize/ctest.log | head -n 1
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== build (build) =="
scripts/build.sh
cd build
ctest --output-on-failure -j "$jobs" --timeout 600
