#!/usr/bin/env bash
# Installs what is missing, builds once in build-sanitize with AddressSanitizer
# and UndefinedBehaviorSanitizer (warnings as errors), and runs the whole test
# suite on that build, the real program under Xvfb included. ctest's summary
# closes the output. Files are compiled eight to an object (a unity build),
# which spares most of the repeated template work; line tables are enough for
# the sanitizers' reports; lld links the large test programs several times
# faster than the default, and without position independence each of the
# suite's many processes starts without relocating its sanitizer data first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON \
  -DTALVO_WERROR=ON -DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  "-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -no-pie" >/dev/null
cmake --build build-sanitize -j "$jobs"

# Leaks are reported, except in the tests labelled gui: GTK and WebKit keep
# allocations for the whole process (cmake/TalvoTargets.cmake).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-sanitize
# The browser and real-program suites take at most half the jobs at once
# (their "gui" slots, cmake/TalvoTargets.cmake): the unit tests run beside.
printf '{"version":{"major":1,"minor":0},"local":[{"gui":[{"id":"0","slots":%d}]}]}\n' \
  $((jobs > 1 ? jobs / 2 : 1)) > gui-slots.json
ctest --output-on-failure -j "$jobs" --timeout 600 --resource-spec-file gui-slots.json
