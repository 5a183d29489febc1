#!/usr/bin/env bash
# Builds the engine's test programs with ThreadSanitizer in build-threads and
# runs them. Kept out of scripts/test.sh, whose sanitizers cannot be combined
# with this one, to keep that run short.
#   scripts/check-threads.sh      (JOBS sets the build's parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
programs=(engine_tests engine_broken_rules_tests engine_bench_tests engine_scan_driver_tests
  engine_scan_tests engine_hardening_tests)

cmake -S . -B build-threads -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_WERROR=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_C_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-threads -j "$jobs" --target "${programs[@]}"

# Any report fails its test. ThreadSanitizer cannot lay out its shadow memory
# under the kernel's widest address randomisation, so it runs without it.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:exitcode=66
cd build-threads
setarch "$(uname -m)" -R \
  ctest --output-on-failure -j "$jobs" --timeout 900 -L '^(engine|scan|hardening)$' \
  -E '_NOT_BUILT$'
