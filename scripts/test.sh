#!/usr/bin/env bash
# Installs what is missing, builds once in build-sanitize with AddressSanitizer
# and UndefinedBehaviorSanitizer (warnings as errors), and runs the whole test
# suite on that build, the real program under Xvfb included. ctest's summary
# closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON \
  -DTALVO_WERROR=ON >/dev/null
cmake --build build-sanitize -j "$jobs"

# Leaks are reported, except in the tests labelled gui: GTK and WebKit keep
# allocations for the whole process (cmake/TalvoTargets.cmake).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-sanitize
ctest --output-on-failure -j "$jobs" --timeout 600
